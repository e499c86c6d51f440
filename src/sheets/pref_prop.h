// The Preferences page: how many sessions run at once and how many transfers each keeps, the
// clipboard listener, removing and quitting when done, and how the program identifies itself to
// servers.
#pragma once

#include "sheets/preference_rules.h"
#include "sheets/sheet_page.h"

class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;

class CPrefProp : public CSheetPage {
 public:
  enum {
    IDC_THREADS = 1014,
    IDC_CLIPBOARD = 1016,
    IDC_DELETE_WHEN_DONE = 1017,
    IDC_AGENT = 1018,
    IDC_COMPATIBILITY = 1019,
    IDC_QUIT_WHEN_DONE = 1020,
    IDC_THREADS_SPIN = 1025,
    IDC_CONNECTIONS = 1026,
    IDC_CONNECTIONS_SPIN = 1027,
  };

  // Edits the GlobalSettings the (temporary) session points to, and its own Connections, which
  // become the new sessions' default.
  CPrefProp(wxWindow* book, CSession& session);

  void OnInitDialog() override;
  void OnOK() override;

 private:
  PrefValues m_values;
  wxTextCtrl* m_pThreads = nullptr;
  wxSpinButton* m_pThreadsSpin = nullptr;
  int32_t m_nConnections = 0;
  wxTextCtrl* m_pConnections = nullptr;
  wxSpinButton* m_pConnectionsSpin = nullptr;
};
