// The modal property sheet of a session: its pages in order, OK and Cancel only, the page life
// on top of the notebook's events, and OK that lets every page shown write its values.
#pragma once

#include <wx/bookctrl.h>
#include <wx/propdlg.h>

#include <functional>
#include <string>
#include <vector>

#include "sheets/source_rules.h"

class CSession;
class CSheetPage;

class CSessionSheet : public wxPropertySheetDialog {
 public:
  enum class Kind {
    NewHtmlScan,   // "HTML Scan": Html Path, Target Path, Filters
    NewImageScan,  // "Image Scan": Image Path, Target Path
    Properties,    // "Session": the pages of the session's type
    Preferences,   // "Global": Preferences, Target Path, Filters, Proxy (a type-0 session)
  };

  // Builds the sheet and every page at once. alive tells whether the session is still the
  // scheduler's (the Properties sheet of a session that may be removed meanwhile); without it the
  // session always counts as alive.
  CSessionSheet(wxWindow* parent, Kind kind, CSession& session, std::function<bool()> alive = {});
  ~CSessionSheet() override;

  // The title the sheet shows for a title text: "<title> Properties".
  static wxString PropertiesTitle(const wxString& title);

  size_t GetPageCount() const { return m_pages.size(); }
  CSheetPage* GetPage(size_t index) const { return m_pages[index]; }
  CSheetPage* GetCurrentPage() const;
  bool IsSessionAlive() const { return !m_alive || m_alive(); }

  // A source page's URL was accepted: a new scan is set up for it (SheetSetUp) and every page
  // told, so Target Path shows the site's values before it is first shown.
  void AcceptSource(const StartSource& source);
  bool SiteGavePath() const { return m_setUp.SiteGavePath(); }

  // Activates the first page (its first activation runs its OnInitDialog), then runs the modal
  // loop: wxID_OK after every shown page applied, wxID_CANCEL otherwise.
  int ShowModal() override;

 private:
  void AddSheetPage(CSheetPage* page);
  void OnPageChanging(wxBookCtrlEvent& event);
  void OnPageChanged(wxBookCtrlEvent& event);
  void RestoreRefusedPage();
  void OnOK(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);

  std::vector<CSheetPage*> m_pages;  // owned by the book
  std::function<bool()> m_alive;
  SheetSetUp m_setUp;
  int m_nRefusedPage = wxNOT_FOUND;  // the page whose leaving was refused, until put back
};
