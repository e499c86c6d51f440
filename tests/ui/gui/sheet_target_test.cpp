// The Target Path page: the folder name from a selection in the URL box, the range warnings,
// the site section and the suggestion, the local-source defaults, and the clipboard on OK.
#include <wx/choice.h>
#include <wx/dirdlg.h>

#include "sheet_fixture.h"
#include "sheets/target_prop.h"
#include "xclip.h"

namespace {

using T = CTargetProp;

// Works on the page at index 1 of a scan's sheet, and of the Preferences sheet in one test. The
// sheet opens on another page, so a test first turns to this one, then edits its controls and
// closes the sheet. What OK wrote is read from the session in the scheduler's list, which keeps
// waiting because the base fixture admits none. Recent download paths and the folder chooser are
// shared by the whole process: the fixture clears the paths before each test, while a test that
// replaces the chooser has to put it back itself.
class TargetPageTest : public SheetTest {
 protected:
  static wxTextCtrl* Box(CSessionSheet& sheet, int id) {
    return Control<wxTextCtrl>(sheet.GetPage(1), id);
  }
  static wxCheckBox* Check(CSessionSheet& sheet, int id) {
    return Control<wxCheckBox>(sheet.GetPage(1), id);
  }
  // Selects part of the URL box's text and lets the idle check see it.
  static void SelectInUrl(CSessionSheet& sheet, const std::string& part) {
    wxTextCtrl* url = Box(sheet, T::IDC_URL);
    // A part that is not found gives npos, which becomes -1 here and fails the assertion below.
    // The URLs used are plain ASCII, so the byte offset is also the character position.
    const long from = static_cast<long>(Text(url).find(part));
    ASSERT_GE(from, 0) << part;
    url->SetSelection(from, from + static_cast<long>(FromUtf8(part).length()));
    Pump();
    Pump();
  }
};

TEST_F(TargetPageTest, ASelectionInTheUrlBecomesAFolderNameAtTheCaret) {
  WithNewHtmlScan("http://www.example.com/my-holiday_photos/index.html", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    wxTextCtrl* path = Box(sheet, T::IDC_PATH);
    wxTextCtrl* url = Box(sheet, T::IDC_URL);
    // The page starts with the focus in the path box, its caret at the end.
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == path; }));
    long from = 0, to = 0;
    path->GetSelection(&from, &to);
    // Equal ends mean that nothing is selected, so typing would add to the path instead of
    // replacing it.
    EXPECT_EQ(from, to);
    EXPECT_EQ(to, path->GetLastPosition());

    Type(path, "/data/");
    path->SetInsertionPoint(5);  // between "/data" and "/"
    url->SetFocus();
    // The focus has to have arrived in the URL box before part of its text is selected, as it
    // would for a user.
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == url; }));
    SelectInUrl(sheet, "my-holiday_photos");
    // The name goes in at position 5 with no separator added, which is why it joins "/data"
    // directly. The underscore is dropped and the hyphen kept, and each word starts with a
    // capital: "my-holiday_photos" becomes "My-HolidayPhotos".
    EXPECT_EQ(Text(path), "/dataMy-HolidayPhotos/");
    // A part holding "www." gives no name.
    SelectInUrl(sheet, "http://www.example.com");
    EXPECT_EQ(Text(path), "/dataMy-HolidayPhotos/");
    Shot(sheet, "target_folder_name");
    PressCancel(sheet);
  });
}

TEST_F(TargetPageTest, TheButtonBesideThePathOpensTheFolderChooser) {
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    wxTextCtrl* path = Box(sheet, T::IDC_PATH);
    const std::string start = m_sandbox.Path().string();
    Type(path, start);
    ASSERT_NE(sheet.GetPage(1)->FindWindow(T::IDC_CHOOSE_PATH), nullptr) << "no \"...\" button";
    // The system's chooser opens; cancelled, it changes nothing.
    bool shown = false;
    // This takes the place of the hook that WithSheet installed, which has done its work once the
    // sheet is open.
    m_boxes.onDialog = [&](wxDialog* dialog) {
      if (auto* chooser = dynamic_cast<wxDirDialog*>(dialog)) {
        shown = chooser != nullptr;
        // Ending the chooser is put off until its own modal loop is running; EndModal is only
        // valid on a dialog that is being shown modally.
        wxTheApp->CallAfter([dialog] { dialog->EndModal(wxID_CANCEL); });
      }
    };
    Press(sheet, T::IDC_CHOOSE_PATH);
    m_boxes.onDialog = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_EQ(Text(path), start);
    // A folder chosen goes into the path box.
    T::TheFolderChooser() = [](wxWindow*, const std::string& start) {
      // The parameter is the folder the page passes in, so the expected result also shows that the
      // chooser starts from the text in the path box.
      return std::optional<std::string>(start + "/chosen");
    };
    Press(sheet, T::IDC_CHOOSE_PATH);
    // The replacement is process-wide and would otherwise answer in later tests too.
    T::TheFolderChooser() = nullptr;
    EXPECT_EQ(Text(path), start + "/chosen");
    PressCancel(sheet);
  });
}

TEST_F(TargetPageTest, ANumberOutOfRangeKeepsTheUserOnThePage) {
  // Each text is one step past a limit: 0 is below 1, 241 above 240 and 11 above 10. Zero is
  // allowed for the retries, so that case tests the upper end.
  const struct {
    int id;
    const char* text;
    const char* warning;
  } cases[] = {
      {T::IDC_LEVEL, "0",
       InLanguage("Please enter an integer between 1 and 999.",
                  "Indtast et heltal mellem 1 og 999.")},
      {T::IDC_DURATION, "241",
       InLanguage("Please enter an integer between 1 and 240.",
                  "Indtast et heltal mellem 1 og 240.")},
      {T::IDC_RETRIES, "11",
       InLanguage("Please enter an integer between 0 and 10.",
                  "Indtast et heltal mellem 0 og 10.")},
  };
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    for (const auto& c : cases) {
      wxTextCtrl* box = Box(sheet, c.id);
      // The valid text is typed back at the end of the round. Otherwise the next case could be
      // stopped by this box instead of its own.
      const std::string good = Text(box);
      Type(box, c.text);
      PressOk(sheet);
      ASSERT_TRUE(sheet.IsModal()) << c.text;
      EXPECT_EQ(TakeBoxes(), std::vector<std::string>{c.warning});
      EXPECT_EQ(LastBox().style & wxICON_EXCLAMATION, wxICON_EXCLAMATION);
      EXPECT_EQ(Selection(sheet), 1);
      // The box gets the focus with its text selected, ready to be typed over.
      EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == box; })) << c.text;
      long from = 0, to = 0;
      box->GetSelection(&from, &to);
      // A selection as long as the text covers all of it.
      EXPECT_EQ(to - from, box->GetLastPosition()) << c.text;
      // Leaving the page is refused too.
      EXPECT_FALSE(Turn(sheet, 2)) << c.text;
      EXPECT_EQ(TakeBoxes(), std::vector<std::string>{c.warning});
      Type(box, good);
    }
    PressCancel(sheet);
  });
  // No refused OK may have created a session along the way.
  EXPECT_TRUE(Sessions().empty());
}

TEST_F(TargetPageTest, TheUpDownControlRunsOverTheLevelsLimits) {
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    auto* spin = Control<wxSpinButton>(sheet.GetPage(1), T::IDC_LEVEL_SPIN);
    wxTextCtrl* level = Box(sheet, T::IDC_LEVEL);
    EXPECT_EQ(spin->GetMin(), 1);
    EXPECT_EQ(spin->GetMax(), 999);
    // The typed number must reach the up-down control, which then steps from 150 to 151 instead of
    // from the value it had on opening.
    Type(level, "150");
    Spin(spin, 1);
    EXPECT_EQ(Text(level), "151");
    Type(level, "2");
    // One step down from 2 reaches the minimum of 1, and the other four are held there.
    Spin(spin, -5);
    EXPECT_EQ(Text(level), "1");
    PressCancel(sheet);
  });
}

TEST_F(TargetPageTest, ASiteDownloadPathIsShownAndNoSuggestionMade) {
  // Three recent paths are enough for a suggestion, so the first sheet shows that the site's own
  // path takes precedence over it.
  for (const char* path : {"/dl/a/x", "/dl/a/y", "/dl/b"}) AddRecentDownloadPath(path);
  WriteIni("[example.com]\nDownloadPath=/site/path\n");
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    EXPECT_EQ(Text(Box(sheet, T::IDC_PATH)), "/site/path");
    PressCancel(sheet);
  });
  // Without the section only the recent paths are left to fill the box. The file is read again for
  // the next sheet, with no restart in between.
  WriteIni("");
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    // The suggestion is the folder common to all three paths. /dl/a/ holds only two of them, so it
    // goes up to /dl/.
    EXPECT_EQ(Text(Box(sheet, T::IDC_PATH)), "/dl/");
    PressCancel(sheet);
  });
}

TEST_F(TargetPageTest, ALocalSourceShowsLevelThreeAndItsChecks) {
  WithNewHtmlScan("file:///home/u/site/index.html", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    EXPECT_EQ(Text(Box(sheet, T::IDC_LEVEL)), "3");
    EXPECT_TRUE(Check(sheet, T::IDC_APPEND_SOURCE)->GetValue());
    EXPECT_FALSE(Check(sheet, T::IDC_PARENT_PATH)->GetValue());
    EXPECT_FALSE(Check(sheet, T::IDC_PREVENT_OUTSIDE_URL)->GetValue());
    EXPECT_FALSE(Check(sheet, T::IDC_PREVENT_OUTSIDE_DOMAIN)->GetValue());
    Shot(sheet, "target_local_source");
    PressCancel(sheet);
  });
}

TEST_F(TargetPageTest, AnImageScanDisablesThreeChecksAndKeepsTheirValues) {
  // Set before the sheet opens, so that a box that was cleared on being disabled can be told from
  // one that kept its tick.
  Doc().m_defaults.DontKeepHTML = true;
  WithNewImageScan("http://www.example.com/img1.jpg", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    for (int id :
         {T::IDC_DONT_KEEP_HTML, T::IDC_PREVENT_OUTSIDE_URL, T::IDC_PREVENT_OUTSIDE_DOMAIN}) {
      EXPECT_FALSE(Check(sheet, id)->IsEnabled()) << id;
    }
    EXPECT_FALSE(Control<wxChoice>(sheet.GetPage(1), T::IDC_OUTSIDE_RULE)->IsEnabled());
    EXPECT_TRUE(Check(sheet, T::IDC_DONT_KEEP_HTML)->GetValue());
    // The contrast: a check that applies to images too stays enabled.
    EXPECT_TRUE(Check(sheet, T::IDC_PRETTY_PATH)->IsEnabled());
    PressCancel(sheet);
  });
  // The Preferences sheet's Target Path page leaves them enabled.
  Doc().m_globals.Threads = 4;  // no session exists here
  // The same page without an image scan behind it, which shows that the scan's type disables the
  // controls and not the page itself.
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    for (int id :
         {T::IDC_DONT_KEEP_HTML, T::IDC_PREVENT_OUTSIDE_URL, T::IDC_PREVENT_OUTSIDE_DOMAIN}) {
      EXPECT_TRUE(Check(sheet, id)->IsEnabled()) << id;
    }
    EXPECT_TRUE(Control<wxChoice>(sheet.GetPage(1), T::IDC_OUTSIDE_RULE)->IsEnabled());
    PressCancel(sheet);
  });
}

TEST_F(TargetPageTest, OkEmptiesAnotherProgramsClipboard) {
  std::string why;
  if (!XClip::Available(why)) GTEST_SKIP() << why;
  XClip xclip;
  ASSERT_TRUE(xclip.Copy("some text another program copied"));
  std::string text;
  // Reading the text back first proves that the copy arrived, so an empty result later must come
  // from OK.
  ASSERT_TRUE(xclip.Read(text));
  ASSERT_EQ(text, "some text another program copied");
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    PressOk(sheet);
  });
  // The clipboard now holds an empty text (xclip, given no bytes, reports the text missing).
  text = "unread";
  (void)xclip.Read(text);
  // Read's return value is ignored, because it may report the text as missing. The marker "unread"
  // would still be here if Read had not touched the variable.
  EXPECT_EQ(text, "");
}

TEST_F(TargetPageTest, OkWritesThePathOnceAndTheUrlTextNever) {
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    Type(Box(sheet, T::IDC_PATH), "/picked");
    Type(Box(sheet, T::IDC_LEVEL), "7");
    Click(Check(sheet, T::IDC_PRETTY_PATH), true);
    PressOk(sheet);
  });
  std::vector<CSession*> sessions = Sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]->m_settings.DownloadPath.Get(), "/picked");
  EXPECT_EQ(sessions[0]->m_settings.DownloadLevel.Get(), 7);
  EXPECT_TRUE(sessions[0]->m_settings.PrettyPath.Get());
  EXPECT_EQ(sessions[0]->m_strUrl.Get(), "http://www.example.com/");
  // Exactly one entry: the path was recorded once, and the text of the URL box did not get into
  // the list of download paths.
  EXPECT_EQ(RecentDownloadPaths(), std::vector<std::string>{"/picked"});
}

}  // namespace

namespace {

// "Mirror for offline reading" sets the preset on every page, the Filters page too although it
// is never shown; what the user typed before it stays, and a change after it wins.
TEST_F(TargetPageTest, TheMirrorChoiceSetsThePresetOnEveryPageAndYieldsToLaterEdits) {
  WithNewHtmlScan("http://www.example.com/docs/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    // Typed before the button is pressed, to show that the preset leaves a path alone.
    Type(Box(sheet, T::IDC_PATH), "/typed");
    Press(sheet, T::IDC_MIRROR);
    EXPECT_EQ(Text(Box(sheet, T::IDC_PATH)), "/typed");
    EXPECT_EQ(Text(Box(sheet, T::IDC_LEVEL)), "5");
    EXPECT_EQ(Control<wxChoice>(sheet.GetPage(1), T::IDC_FOLDER_LAYOUT)->GetSelection(), 1);
    EXPECT_EQ(Control<wxChoice>(sheet.GetPage(1), T::IDC_OUTSIDE_RULE)->GetSelection(), 1);
    EXPECT_TRUE(Check(sheet, T::IDC_KEEP_QUERY)->GetValue());
    // An edit made after the preset. The stored value must be false even though the button was
    // pressed earlier.
    Click(Check(sheet, T::IDC_ADD_HTML), false);
    PressOk(sheet);
  });
  std::vector<CSession*> sessions = Sessions();
  ASSERT_EQ(sessions.size(), 1u);
  // The settings belong to the session, so this reference holds only while the scheduler keeps it;
  // the session waits, and nothing here removes it.
  const SessionSettings& s = sessions[0]->m_settings;
  EXPECT_EQ(s.DownloadPath.Get(), "/typed");
  EXPECT_EQ(s.DownloadLevel.Get(), 5);
  // Entry 1 of the layout list is stored as FolderLayoutHostTree, and entry 1 of the outside rule
  // as OutsideStartFolderAndBelow. The checks inside the sheet and those after it thus cover both
  // the display and the write.
  EXPECT_EQ(s.FolderLayout.Get(), FolderLayoutHostTree);
  EXPECT_TRUE(s.KeepQueryInName.Get());
  EXPECT_FALSE(s.AddHtmlExtension.Get());
  EXPECT_EQ(s.OutsideRule.Get(), OutsideStartFolderAndBelow);
  EXPECT_FALSE(s.UseFileSizeFilter.Get());
}

}  // namespace
