// The pseudo-locale walk: run with a catalogue in which every text of the message template is
// wrapped in "[[" and "]]" (ctest's ui_gui_pseudo run builds it), it looks at every text the
// frame, the sheets, the message boxes and the About box put on the screen and fails on any that
// did not come through the catalogue. Numbers, URLs, user data, the product's name and the
// toolkit's own stock buttons are left aside.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stockitem.h>
#include <wx/toolbar.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../recording_services.h"
#include "settings/messages.h"
#include "sheet_fixture.h"
#include "sheets/image_prop.h"
#include "sheets/target_prop.h"

namespace {

// The text with every "[[...]]" part (they nest where a translated text fills another) taken
// out; what is left must hold no word.
bool ShowsUntranslatedText(const std::string& text) {
  std::string rest;
  int depth = 0;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, 2, "[[") == 0) {
      ++depth;
      at += 2;
    } else if (depth > 0 && text.compare(at, 2, "]]") == 0) {
      --depth;
      at += 2;
    } else {
      if (depth == 0) rest += text[at];
      ++at;
    }
  }
  if (depth != 0) return true;
  static const std::set<std::string> kNames = {"Netgarner", "Internet Explorer"};
  if (kNames.count(rest)) return false;
  // Left aside: URLs and paths (user data), numbers with their separators.
  for (std::string word : {std::string("http://"), std::string("/")}) {
    if (rest.rfind(word, 0) == 0) return false;
  }
  for (char c : rest) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  return false;
}

class PseudoLocaleTest : public SheetTest {
 protected:
  void SetUp() override {
    if (!std::getenv("NG_PSEUDO_LOCALE")) {
      GTEST_SKIP() << "runs with the pseudo-locale catalogue (ctest's ui_gui_pseudo)";
    }
    SheetTest::SetUp();
  }

  // A caption, an item or a message: never empty (a catalogue text that lost its non-ASCII
  // letter on the way comes out empty) and never a word outside the markers.
  void Check(const wxString& text, const std::string& where) {
    const std::string utf8 = ToUtf8(text);
    ++m_nChecked;
    if (utf8.empty() || ShowsUntranslatedText(utf8)) {
      ADD_FAILURE() << where << ": \"" << utf8 << "\"";
    }
  }

  void CheckMenu(wxMenu* menu, const std::string& where) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
      if (item->IsSeparator()) continue;
      Check(item->GetItemLabelText(), where + " item");
      // The library's own prompt of a stock command comes from the library's catalogue.
      if (!item->GetHelp().empty() && item->GetHelp() != wxGetStockHelpString(item->GetId())) {
        Check(item->GetHelp(), where + " prompt");
      }
      if (item->GetSubMenu()) CheckMenu(item->GetSubMenu(), where);
    }
  }

  void CheckList(wxListCtrl* list, const std::string& where) {
    for (int c = 0; c < list->GetColumnCount(); ++c) {
      wxListItem column;
      column.SetMask(wxLIST_MASK_TEXT);
      list->GetColumn(c, column);
      Check(column.GetText(), where + " heading");
    }
  }

  // Every caption, check box, button, group box and list item below the window; the text boxes
  // hold user data.
  void CheckWindows(wxWindow* parent, const std::string& where) {
    for (wxWindow* child : parent->GetChildren()) {
      const int id = child->GetId();
      const bool stock = id == wxID_OK || id == wxID_CANCEL || id == wxID_YES || id == wxID_NO;
      if (auto* choice = dynamic_cast<wxChoice*>(child)) {
        for (unsigned i = 0; i < choice->GetCount(); ++i) Check(choice->GetString(i), where);
      } else if (!stock &&
                 (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxButton*>(child) ||
                  dynamic_cast<wxCheckBox*>(child) || dynamic_cast<wxStaticBox*>(child))) {
        Check(child->GetLabel(), where + " control " + std::to_string(id));
      }
      CheckWindows(child, where);
    }
  }

  void CheckSheet(CSessionSheet& sheet, const std::string& where) {
    Check(sheet.GetTitle(), where + " title");
    for (size_t i = 0; i < sheet.GetPageCount(); ++i) {
      Check(sheet.GetBookCtrl()->GetPageText(i), where + " tab");
      CheckWindows(sheet.GetPage(i), where + " page " + std::to_string(i));
    }
  }

  void CheckBoxes(const std::string& where) {
    for (const std::string& text : TakeBoxes()) Check(wxString::FromUTF8(text), where + " box");
  }

  int m_nChecked = 0;
};

TEST_F(PseudoLocaleTest, TheFrameShowsOnlyCatalogueTexts) {
  wxStatusBar* status = Frame()->GetStatusBar();
  Check(status->GetStatusText(0), "first pane");
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  session->Log(LogInfo, IDS_FILE_DOWNLOADED, "http://127.0.0.1:9/b.jpg");
  session->Log(LogError, IDS_FILE_NOT_FOUND, "http://127.0.0.1:9/c.jpg");
  Settle();
  wxMenuBar* bar = Frame()->GetMenuBar();
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
    Check(bar->GetMenuLabelText(i), "menu title");
    CheckMenu(bar->GetMenu(i), "menu " + std::to_string(i));
  }
  wxToolBar* toolbar = Frame()->GetToolBar();
  for (size_t i = 0; i < toolbar->GetToolsCount(); ++i) {
    const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
    if (tool->IsSeparator()) continue;
    // Tools without a prompt (help, about) show no tip at all.
    if (!tool->GetShortHelp().empty()) Check(tool->GetShortHelp(), "tool tip");
    if (!tool->GetLongHelp().empty()) Check(tool->GetLongHelp(), "tool prompt");
  }
  CheckList(Frame()->GetSessionView(), "session list");
  CheckList(Frame()->GetLogView(), "log view");
  // The log view's rows: the messages of the records.
  CLogView* log = Frame()->GetLogView();
  ASSERT_EQ(log->GetItemCount(), 2);
  for (long row = 0; row < log->GetItemCount(); ++row) {
    const std::string text = ToUtf8(log->OnGetItemText(row, 0));
    // "<time> - <message>": the time is a number.
    Check(wxString::FromUTF8(text.substr(text.find(" - ") + 3)), "log row");
  }
  Check(status->GetStatusText(2), "totals pane");
  EXPECT_GT(m_nChecked, 50);
}

TEST_F(PseudoLocaleTest, TheSheetsAndTheirBoxesShowOnlyCatalogueTexts) {
  WithCommand(ID_FILE_NEWHTMLSCAN, [&](CSessionSheet& sheet) {
    CheckSheet(sheet, "HTML Scan");
    // A refused number: the standard warning.
    ASSERT_TRUE(Turn(sheet, 1));
    Type(Control<wxTextCtrl>(sheet.GetPage(1), CTargetProp::IDC_LEVEL), "0");
    PressOk(sheet);
    CheckBoxes("Target Path");
    PressCancel(sheet);
  });
  WithCommand(ID_FILE_NEWIMAGESCAN, [&](CSessionSheet& sheet) {
    CheckSheet(sheet, "Image Scan");
    // No number in the URL, then one image only: both questions of the page.
    Type(Control<wxTextCtrl>(sheet.GetPage(0), CImageProp::IDC_URL), "http://127.0.0.1:9/a/b.jpg");
    PressOk(sheet);
    Type(Control<wxTextCtrl>(sheet.GetPage(0), CImageProp::IDC_URL), "http://127.0.0.1:9/a/b1.jpg");
    m_boxes.SetAnswer(wxID_NO);
    PressOk(sheet);
    m_boxes.SetAnswer(wxID_OK);
    CheckBoxes("Image Path");
    PressCancel(sheet);
  });
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    CheckSheet(sheet, "Preferences");
    PressCancel(sheet);
  });
  EXPECT_GT(m_nChecked, 100);
}

TEST_F(PseudoLocaleTest, TheAboutBoxAndTheFramesMessagesShowOnlyCatalogueTexts) {
  m_boxes.onDialog = [&](wxDialog* dialog) {
    Check(dialog->GetTitle(), "About title");
    CheckWindows(dialog, "About");
    wxTheApp->CallAfter([dialog] { dialog->EndModal(wxID_OK); });
  };
  RunCommand(ID_APP_ABOUT);
  m_boxes.onDialog = nullptr;
  // Browse with nothing on the desktop to open folders says so.
  {
    RecordingServices services;
    services.openSucceeds = false;
    ServicesInPlace inPlace(services);
    CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
    RunCommand(ID_EDIT_BROWSE);
  }
  CheckBoxes("Browse");
  EXPECT_GE(m_nChecked, 3);
}

}  // namespace
