// One page of a property sheet: a panel built over the session it edits, with the page life the
// sheet drives (first activation, activation, leaving, apply, OK) and a data exchange that runs
// over the page's controls in a fixed order and stops at the first value refused.
#pragma once

#include <wx/panel.h>
#include <wx/string.h>

#include <string>
#include <vector>

#include "core/states.h"

class CSession;
class CSessionSheet;
struct SessionSettings;
class wxFocusEvent;
struct RememberedLogin;
class wxCheckBox;
class wxSizer;
class wxStaticBoxSizer;
class wxTextCtrl;

class CSheetPage : public wxPanel {
 public:
  // Built as a page of the sheet's book; the session must outlive the page.
  CSheetPage(wxWindow* book, CSession& session, const wxString& caption);

  const wxString& GetCaption() const { return m_strCaption; }
  bool HasBeenShown() const { return m_bShown; }

  // Run by the sheet. OnInitDialog comes once, on the page's first activation, just before its
  // first OnSetActive: the values go into the controls. OnKillActive, when the page is left (also
  // by OK): the controls' values are taken; false keeps the user on the page. OnApply, on OK for a
  // page that has been shown: runs OnOK once; false keeps the sheet open on the page. OnOK writes
  // the page's values into its session.
  virtual void OnInitDialog();
  virtual void OnSetActive() {}
  virtual bool OnKillActive();
  virtual bool OnApply();
  virtual void OnOK() {}
  // The new session was set up afresh for the source its source page accepted: a page not yet
  // shown takes the session's values; a shown one keeps what the user changed on it.
  virtual void OnSetUp() {}
  // A preset was chosen on a page of the sheet (preset holds its values): the page takes the
  // values of the settings it edits that the preset sets. A page not shown yet still writes
  // them on OK (MarkPresetTaken).
  virtual void OnPreset(const SessionSettings& preset) { (void)preset; }
  // Whether OK writes the page's values: once shown, or holding a preset's values.
  bool MustWrite() const { return m_bShown || m_bPresetTaken; }

  // The control a caption's mnemonic (key, lower case) moves the focus to: the first control
  // after that caption in its group that can take the focus. Null when no caption has it.
  wxWindow* MnemonicTarget(char key);

  // Marks the page shown and runs OnInitDialog the first time; then OnSetActive.
  void Activate();

  // save: every exchanged control's value checked and taken into the page's values, in order,
  // stopping at the first refused one (its warning shown). Otherwise the values are shown.
  bool UpdateData(bool save);

 protected:
  // The controls of the exchange, in its order; each carries its validator.
  void AddExchange(wxWindow* control);
  CSessionSheet* GetSheet() const;
  void MarkPresetTaken() { m_bPresetTaken = true; }

  // Layout helpers: a group box with its caption, controls created inside it, and a two- or
  // three-column grid of captions and boxes.
  wxStaticBoxSizer* AddGroup(wxSizer* page, const wxString& caption);
  static wxWindow* GroupBox(wxStaticBoxSizer* group);
  // The "Page Security" group of the two source pages: user name and password boxes (window ids
  // userId and userId + 1) bound to the page's values, and the login last confirmed on a page of
  // this kind, offered for a URL of the same site (url: the page's value that names the site).
  // Leaving the user-name box on the remembered user name fills its password.
  void AddLoginGroup(wxSizer* page, int userId, const std::string* url, std::string* user,
                     std::string* password, RememberedLogin& last, wxTextCtrl*& userBox,
                     wxTextCtrl*& passwordBox);
  // The remembered login into the page's values when it is for the site of the URL.
  void OfferLogin();
  // On OK: a login with a user name becomes the one remembered, for url.
  void RememberLogin(const std::string& url);
  // A source page left with its URL accepted: for a page that edits a new scan's source, the
  // sheet sets the scan up for that URL before the Target Path page is shown.
  void AcceptSourceOnLeave(bool editable, SessionType type, const std::string& url,
                           const std::string& user, const std::string& password);

  CSession& m_session;

 private:
  void OnLoginUserKillFocus(wxFocusEvent& event);

  wxString m_strCaption;
  std::vector<wxWindow*> m_exchange;
  bool m_bShown = false;
  bool m_bPresetTaken = false;
  const std::string* m_pLoginUrl = nullptr;
  std::string* m_pLoginUser = nullptr;
  std::string* m_pLoginPassword = nullptr;
  RememberedLogin* m_pLastLogin = nullptr;
};
