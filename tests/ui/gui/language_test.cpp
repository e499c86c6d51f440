// The menus in the language of LANG (the run sets it: en_US or da_DK), the prompts and tool
// tips, the About box, and the screenshots for review.
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/translation.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <string>

#include "../expected_menus.h"
#include "frame_fixture.h"

namespace {

bool IsDanishRun() {
  const char* lang = std::getenv("LANG");
  return lang && std::string(lang).rfind("da", 0) == 0;
}

std::string Text(const ExpectedItem& item) { return IsDanishRun() ? item.danish : item.english; }

// Drops the accelerator after the tab but keeps the mnemonic's "&", so the expected table has to
// spell it too. A label without a tab comes back whole.
std::string Label(wxMenuItem* item) {
  return std::string(item->GetItemLabel().BeforeFirst('\t').utf8_str());
}

using LanguageTest = FrameTest;

TEST_F(LanguageTest, MenuBarMatchesTheTableOfTheLanguage) {
  Start();
  wxMenuBar* bar = Frame()->GetMenuBar();
  const auto& expected = ExpectedMainMenu();
  // Stops the test here on a different count, since the loop below uses the table's index on the
  // menu bar.
  ASSERT_EQ(bar->GetMenuCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::string(bar->GetMenuLabel(i).utf8_str()),
              IsDanishRun() ? expected[i].danish : expected[i].english);
    wxMenu* menu = bar->GetMenu(i);
    ASSERT_EQ(menu->GetMenuItemCount(), expected[i].items.size()) << expected[i].english;
    for (size_t j = 0; j < expected[i].items.size(); ++j) {
      wxMenuItem* item = menu->FindItemByPosition(j);
      // A null English text in the table stands for a separator.
      if (!expected[i].items[j].english) {
        EXPECT_TRUE(item->IsSeparator()) << expected[i].english << " " << j;
      } else {
        EXPECT_EQ(Label(item), Text(expected[i].items[j]));
      }
    }
  }
  // The accelerators are shown beside their items; the view modes are radio items.
  EXPECT_EQ(bar->FindItem(WxId(ID_FILE_NEWHTMLSCAN))->GetItemLabel().AfterFirst('\t'), "Ctrl+N");
  EXPECT_EQ(bar->FindItem(WxId(ID_EDIT_REFRESH))->GetItemLabel().AfterFirst('\t'), "F5");
  EXPECT_TRUE(bar->FindItem(WxId(ID_VIEW_STATUS))->IsRadio());
  EXPECT_TRUE(bar->FindItem(WxId(ID_VIEW_TOOLBAR))->IsCheckable());
}

TEST_F(LanguageTest, PromptsAndToolTipsFollowTheLanguage) {
  Start();
  for (const ExpectedPrompt& p : ExpectedPrompts()) {
    // A prompt without a Danish text is expected in English in the Danish run as well.
    const std::string text = IsDanishRun() && p.danish ? p.danish : p.english;
    // The text before the newline is the status bar's help, the rest is the tool tip. Without a
    // newline both are the whole text: find gives npos, and npos + 1 wraps to 0 for the tip.
    const std::string help = text.substr(0, text.find('\n'));
    const std::string tip = text.substr(text.find('\n') + 1);
    // A prompt's command may be missing from the menu or the toolbar; only the places that have it
    // are checked.
    if (wxMenuItem* item = Frame()->GetMenuBar()->FindItem(WxId(p.id))) {
      EXPECT_EQ(std::string(item->GetHelp().utf8_str()), help) << p.id;
    }
    if (wxToolBarToolBase* tool = Frame()->GetToolBar()->FindById(WxId(p.id))) {
      EXPECT_EQ(std::string(tool->GetShortHelp().utf8_str()), tip) << p.id;
      EXPECT_EQ(std::string(tool->GetLongHelp().utf8_str()), help) << p.id;
    }
  }
}

TEST(Translations, StockTextsComeFromTheLibrarysCatalogueAndOursStayInTheirContexts) {
  // The stock buttons of the message boxes are the library's own Danish texts.
  EXPECT_EQ(std::string(wxGetTranslation("&Cancel").utf8_str()),
            IsDanishRun() ? "&Annuller" : "&Cancel");
  // Our catalogue translates menu texts only as menu texts.
  EXPECT_EQ(std::string(wxGETTEXT_IN_CONTEXT("menu", "View logs").utf8_str()),
            IsDanishRun() ? "Vis logning" : "View logs");
  // Looked up without its context the text is not found and comes back unchanged, in the Danish
  // run too.
  EXPECT_EQ(std::string(wxGetTranslation("View logs").utf8_str()), "View logs");
}

TEST_F(LanguageTest, AboutBoxShowsTheProgramAndItsVersionInTheLanguage) {
  Start();
  WaitForToolStates();
  std::string title, text;
  bool hasOk = false, hasIcon = false;
  BoxAnswerer hook;
  // Runs just before the dialog is shown, when its children already exist. What it finds goes into
  // the locals above, which are checked once the command has returned.
  hook.onDialog = [&](wxDialog* dialog) {
    title = dialog->GetTitle().utf8_str();
    for (wxWindow* child : dialog->GetChildren()) {
      if (auto* label = dynamic_cast<wxStaticText*>(child)) text = label->GetLabel().utf8_str();
      if (child->GetId() == wxID_OK) hasOk = child->GetLabel().Contains("OK");
      if (auto* icon = dynamic_cast<wxStaticBitmap*>(child)) hasIcon = icon->GetBitmap().IsOk();
    }
    // EndModal needs a running modal loop, so both the picture and the closing are queued for that
    // loop to carry out. The pointer is captured by value because the handler's parameter is gone
    // by then.
    wxTheApp->CallAfter([dialog] {
      if (IsDanishRun())
        SaveScreenshot("about_da");
      else
        SaveScreenshot("about_en");
      dialog->EndModal(wxID_OK);
    });
  };
  RunCommand(ID_APP_ABOUT);
  EXPECT_EQ(title, InLanguage("About Netgarner", "Om Netgarner"));
  EXPECT_EQ(text, InLanguage("Netgarner Version 1.1", "Netgarner version 1.1"));
  EXPECT_TRUE(hasOk);
  EXPECT_TRUE(hasIcon);
}

TEST_F(LanguageTest, ScreenshotsOfTheFrameAndAnOpenMenu) {
  // The stored rectangle and splitter height must be set before Start, which opens the frame with
  // them; they give the pictures the same layout in each run.
  SetProfile("Settings", "Window", "40,30,760,460");
  SetProfile("Settings", "SplitterHeight", "180");
  Start();
  const std::string lang = IsDanishRun() ? "da" : "en";
  Frame()->SetStatusPaneText(2, wxString::FromUTF8(InLanguage("\tDownloaded files: 1,234,  5.6 MB",
                                                              "\tHentede filer: 1,234,  5.6 MB")));
  WaitForToolStates();
  SaveScreenshot("frame_" + lang);

  // Open the View menu with a click on its title in the menu bar.
  int opened = 0, closed = 0;
  // Both handlers only count. Skip passes the event on, so the frame's own menu handling still
  // takes place.
  Frame()->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
    ++opened;
    e.Skip();
  });
  Frame()->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& e) {
    ++closed;
    e.Skip();
  });
  wxUIActionSimulator sim;
  Frame()->Raise();
  const wxPoint view = MenuTitleCenter(*Frame()->GetMenuBar(), 2);
  // The pointer's move is handled before the button goes down, so the title is already under the
  // pointer when the click arrives.
  sim.MouseMove(view.x, view.y);
  Pump();
  sim.MouseClick();
  // A display that ignores simulated input skips the rest instead of failing; the frame's picture
  // has been saved by now.
  if (!PumpUntil([&] { return opened > 0; }, std::chrono::seconds(5))) {
    GTEST_SKIP() << "the simulated click opened no menu on this display";
  }
  Pump();
  SaveScreenshot("menu_" + lang);
  // Closes the menu before the test ends, as an open one holds the keyboard and pointer for
  // itself.
  sim.Char(WXK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return closed > 0; }));
}

}  // namespace
