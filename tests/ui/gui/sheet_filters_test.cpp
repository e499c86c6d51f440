// The Filters page: the extension characters, the size range, the Duplicates lists, the edit
// boxes that follow their check boxes, and a page never shown that writes nothing.
#include "settings/messages.h"
#include "sheet_fixture.h"
#include "sheets/file_prop.h"
#include "sheets/html_prop.h"
#include "sheets/sheet_message.h"

namespace {

using F = CFileProp;

class FiltersPageTest : public SheetTest {
 protected:
  static wxWindow* Page(CSessionSheet& sheet) { return sheet.GetPage(2); }
  static wxTextCtrl* Box(CSessionSheet& sheet, int id) {
    return Control<wxTextCtrl>(Page(sheet), id);
  }
  static wxCheckBox* Check(CSessionSheet& sheet, int id) {
    return Control<wxCheckBox>(Page(sheet), id);
  }
  static std::string Message142() { return ScreenMessageText(IDS_INVALID_EXTENSION_CHAR); }
};

// The site section of a URL typed into the sheet reaches the page; a URL changed after the page
// was shown changes only the filters the user left alone.
TEST_F(FiltersPageTest, ATypedUrlsSiteFiltersAreShownAndEditsKept) {
  WriteIni("[example.com]\nExcludeFilter=*ad*\nPriorityFilter=*big*\n");
  WithNewHtmlScan("", [&](CSessionSheet& sheet) {
    wxTextCtrl* url = Control<wxTextCtrl>(sheet.GetPage(0), CHtmlProp::IDC_URL);
    Type(url, "http://www.example.com/");
    ASSERT_TRUE(Turn(sheet, 2));
    EXPECT_TRUE(Check(sheet, F::IDC_EXCLUDE_CHECK)->GetValue());
    EXPECT_EQ(Text(Box(sheet, F::IDC_EXCLUDE)), "*ad*");
    EXPECT_TRUE(Box(sheet, F::IDC_EXCLUDE)->IsEnabled());
    Type(Box(sheet, F::IDC_PRIORITY), "*mine*");
    ASSERT_TRUE(Turn(sheet, 0));
    Type(url, "http://www.other.org/");
    ASSERT_TRUE(Turn(sheet, 2));
    EXPECT_FALSE(Check(sheet, F::IDC_EXCLUDE_CHECK)->GetValue());
    EXPECT_FALSE(Box(sheet, F::IDC_EXCLUDE)->IsEnabled());
    // Field by field: the text was edited, its check box was not.
    EXPECT_EQ(Text(Box(sheet, F::IDC_PRIORITY)), "*mine*");
    EXPECT_FALSE(Check(sheet, F::IDC_PRIORITY_CHECK)->GetValue());
    PressOk(sheet);
  });
  ASSERT_EQ(Sessions().size(), 1u);
  const SessionSettings& s = Sessions()[0]->m_settings;
  EXPECT_EQ(s.UseExcludeFilter.Get(), Doc().m_defaults.UseExcludeFilter.Get());
  EXPECT_EQ(s.ExcludeFilter.Get(), Doc().m_defaults.ExcludeFilter.Get());
  EXPECT_EQ(s.PriorityFilter.Get(), "*mine*");
}

TEST_F(FiltersPageTest, ExtensionsWithAnInvalidCharacterAreRefused) {
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 2));
    wxTextCtrl* extensions = Box(sheet, F::IDC_EXTENSIONS);
    // The first text fails on its dot and the second on its question mark. The semicolon is a
    // valid separator, as the accepted "mp3; jpg" below shows.
    for (const char* bad : {"jpg;.png", "jp?g"}) {
      Type(extensions, bad);
      EXPECT_FALSE(Turn(sheet, 0)) << bad;
      // TakeBoxes returns what was shown since its last call, so this proves one message for the
      // refused turn, and the later check one more for the refused OK.
      EXPECT_EQ(TakeBoxes(), std::vector<std::string>{Message142()}) << bad;
      PressOk(sheet);
      EXPECT_TRUE(sheet.IsModal()) << bad;
      EXPECT_EQ(TakeBoxes(), std::vector<std::string>{Message142()}) << bad;
    }
    // The space is accepted too, and the stored setting keeps it exactly as typed.
    Type(extensions, "mp3; jpg");
    EXPECT_TRUE(Turn(sheet, 0));
    EXPECT_TRUE(TakeBoxes().empty());
    PressOk(sheet);
  });
  ASSERT_EQ(Sessions().size(), 1u);
  EXPECT_EQ(Sessions()[0]->m_settings.FileExtensions.Get(), "mp3; jpg");
}

TEST_F(FiltersPageTest, TypedLettersBecomeLowerCase) {
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 2));
    wxTextCtrl* extensions = Box(sheet, F::IDC_EXTENSIONS);
    Type(extensions, "MP3;Jpg");
    // The letters change in the box itself, on the change event that Type causes, before the page
    // is left or OK is pressed.
    EXPECT_EQ(Text(extensions), "mp3;jpg");
    PressCancel(sheet);
  });
}

TEST_F(FiltersPageTest, TheMinimumSizeIsCheckedWithItsBoxOff) {
  Doc().m_defaults.UseFileSizeFilter = false;
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 2));
    wxTextCtrl* size = Box(sheet, F::IDC_SIZE);
    EXPECT_FALSE(size->IsEnabled());
    for (const char* bad : {"0", "501"}) {
      size->ChangeValue(bad);  // a disabled box: as a value stored before
      EXPECT_FALSE(Turn(sheet, 1)) << bad;
      EXPECT_EQ(TakeBoxes(),
                std::vector<std::string>{InLanguage("Please enter an integer between 1 and 500.",
                                                    "Indtast et heltal mellem 1 og 500.")});
      PressOk(sheet);
      EXPECT_TRUE(sheet.IsModal());
      EXPECT_EQ(TakeBoxes(),
                std::vector<std::string>{InLanguage("Please enter an integer between 1 and 500.",
                                                    "Indtast et heltal mellem 1 og 500.")});
    }
    size->ChangeValue("500");
    EXPECT_TRUE(Turn(sheet, 1));
    PressCancel(sheet);
  });
}

TEST_F(FiltersPageTest, EditBoxesFollowTheirCheckBoxes) {
  // Starts one pair switched on, so the first check in the loop also meets a box that has to open
  // enabled.
  Doc().m_defaults.UseExcludeFilter = true;
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 2));
    const std::pair<int, int> pairs[] = {
        {F::IDC_EXCLUDE_CHECK, F::IDC_EXCLUDE},
        {F::IDC_PRIORITY_CHECK, F::IDC_PRIORITY},
        {F::IDC_HTML_NAME_CHECK, F::IDC_HTML_NAME},
        {F::IDC_IMAGE_NAME_CHECK, F::IDC_IMAGE_NAME},
        {F::IDC_TAG_CHECK, F::IDC_TAG},
        {F::IDC_SIZE_CHECK, F::IDC_SIZE},
    };
    for (const auto& [check, box] : pairs) {
      EXPECT_EQ(Box(sheet, box)->IsEnabled(), Check(sheet, check)->GetValue()) << check;
      // Click sends the event itself, because setting a check box from code does not. Going on and
      // then off tests both directions, whatever the starting state.
      Click(Check(sheet, check), true);
      EXPECT_TRUE(Box(sheet, box)->IsEnabled()) << check;
      Click(Check(sheet, check), false);
      EXPECT_FALSE(Box(sheet, box)->IsEnabled()) << check;
    }
    PressCancel(sheet);
  });
}

TEST_F(FiltersPageTest, RenameShowsThePrefixListAndIgnoreHidesItKeepingItsChoice) {
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 2));
    auto* duplicates = Control<wxChoice>(Page(sheet), F::IDC_DUPLICATES);
    auto* rename = Control<wxChoice>(Page(sheet), F::IDC_RENAME);
    EXPECT_FALSE(rename->IsShown());
    Choose(duplicates, 2);
    EXPECT_TRUE(rename->IsShown());
    Choose(rename, 1);
    Shot(sheet, "filters_rename");
    Choose(duplicates, 0);
    EXPECT_FALSE(rename->IsShown());
    EXPECT_EQ(rename->GetSelection(), 1);
    // Rename is chosen again without touching the prefix list, so the stored PrefixRename of false
    // comes from the choice kept while the list was hidden: index 1.
    Choose(duplicates, 2);
    PressOk(sheet);
  });
  ASSERT_EQ(Sessions().size(), 1u);
  EXPECT_EQ(Sessions()[0]->m_settings.DuplicateAction.Get(), DuplicateRename);
  EXPECT_FALSE(Sessions()[0]->m_settings.PrefixRename.Get());
}

TEST_F(FiltersPageTest, UpdateIsTheFourthDuplicatesItemAndKeepsThePrefixListHidden) {
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 2));
    auto* duplicates = Control<wxChoice>(Page(sheet), F::IDC_DUPLICATES);
    ASSERT_EQ(duplicates->GetCount(), 4u);
    EXPECT_EQ(duplicates->GetString(3).utf8_string(), DanishRun() ? "Opdater" : "Update");
    Choose(duplicates, 3);
    EXPECT_FALSE(Control<wxChoice>(Page(sheet), F::IDC_RENAME)->IsShown());
    PressOk(sheet);
  });
  ASSERT_EQ(Sessions().size(), 1u);
  EXPECT_EQ(Sessions()[0]->m_settings.DuplicateAction.Get(), DuplicateUpdate);
}

TEST_F(FiltersPageTest, APageNeverShownWritesNothing) {
  CRefHolder<CSession> session = StartWaitingSession("http://www.example.com/");
  ASSERT_TRUE(Frame()->GetSessionView()->SelectSessionForTest(session->m_nId));
  WithCommand(ID_EDIT_PROPERTIES, [&](CSessionSheet& sheet) {
    // Changed while the sheet is open: a page that wrote its copy back would undo this.
    session->m_settings.FileExtensions = "changed";
    // Flipped rather than set to a fixed value, so it differs from the value the sheet opened
    // with, whichever that was.
    session->m_settings.SkipBanners = !session->m_settings.SkipBanners;
    PressOk(sheet);
  });
  EXPECT_EQ(session->m_settings.FileExtensions.Get(), "changed");
  const bool skip = session->m_settings.SkipBanners;

  // Shown, the page writes the values it shows.
  WithCommand(ID_EDIT_PROPERTIES, [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 2));
    // The page already holds "changed" when the session is altered behind it. OK writes the page's
    // copy over "changed again", which is why the check below expects the older text.
    session->m_settings.FileExtensions = "changed again";
    PressOk(sheet);
  });
  EXPECT_EQ(session->m_settings.FileExtensions.Get(), "changed");
  EXPECT_EQ(session->m_settings.SkipBanners.Get(), skip);
}

}  // namespace
