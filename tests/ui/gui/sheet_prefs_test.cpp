// The Preferences and Proxy pages: the thread limit, the connections of each session, the agent
// choice, the port without range, and the secure flag that cannot change.
#include "sheet_fixture.h"
#include "sheets/pref_prop.h"
#include "sheets/preference_rules.h"
#include "sheets/proxy_prop.h"

namespace {

using P = CPrefProp;
using X = CProxyProp;

// Edits the Preferences sheet, whose general page has index 0 and whose proxy page has index 3,
// and compares the document's globals and new-session defaults after the sheet has closed. SetUp
// must run the base first, since the base sets Threads to 0. That value lies outside the 1 to 16
// the page accepts, so OK would be refused in every test that does not type a thread count.
// Refused input is checked through the box it shows and through the sheet staying modal.
class PreferencesPageTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    // No session exists here: the page may show a valid thread limit.
    Doc().m_globals.Threads = 4;
  }
};

TEST_F(PreferencesPageTest, SeventeenThreadsAreRefusedAndSixteenTaken) {
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    wxWindow* page = sheet.GetPage(0);
    auto* threads = Control<wxTextCtrl>(page, P::IDC_THREADS);
    auto* spin = Control<wxSpinButton>(page, P::IDC_THREADS_SPIN);
    EXPECT_EQ(spin->GetMin(), 1);
    EXPECT_EQ(spin->GetMax(), 16);
    // One value just past each limit. OK and a page change validate separately, so each must show
    // its own box, and the first is taken before the second is provoked.
    for (const char* bad : {"17", "0"}) {
      Type(threads, bad);
      PressOk(sheet);
      EXPECT_TRUE(sheet.IsModal()) << bad;
      EXPECT_EQ(TakeBoxes(),
                std::vector<std::string>{InLanguage("Please enter an integer between 1 and 16.",
                                                    "Indtast et heltal mellem 1 og 16.")});
      EXPECT_FALSE(Turn(sheet, 1));
      EXPECT_EQ(TakeBoxes().size(), 1u);
    }
    Type(threads, "15");
    // The arrows start from the typed 15, reach 16 on the first step and are held there for the
    // other four.
    Spin(spin, 5);
    EXPECT_EQ(Text(threads), "16");
    PressOk(sheet);
  });
  EXPECT_EQ(Doc().m_globals.Threads.Get(), 16);
}

TEST_F(PreferencesPageTest, ConnectionsBesideTheThreadsBecomeTheNewSessionsDefault) {
  // The sandbox's ini file is empty, so this is the built-in default, and it is what the page must
  // show.
  EXPECT_EQ(Doc().m_defaults.Connections.Get(), 6);
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    wxWindow* page = sheet.GetPage(0);
    auto* connections = Control<wxTextCtrl>(page, P::IDC_CONNECTIONS);
    auto* spin = Control<wxSpinButton>(page, P::IDC_CONNECTIONS_SPIN);
    EXPECT_EQ(Text(connections), "6");
    EXPECT_EQ(spin->GetMin(), 1);
    EXPECT_EQ(spin->GetMax(), 16);
    Type(connections, "17");
    PressOk(sheet);
    EXPECT_TRUE(sheet.IsModal());
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::string>{InLanguage("Please enter an integer between 1 and 16.",
                                                  "Indtast et heltal mellem 1 og 16.")});
    Type(connections, "7");
    // The arrows continue from the typed number: 7 + 1 = 8.
    Spin(spin, 1);
    EXPECT_EQ(Text(connections), "8");
    PressOk(sheet);
  });
  EXPECT_EQ(Doc().m_defaults.Connections.Get(), 8);
  // The two fields share their limits and their warning, so this makes sure that the connections
  // were not written to the thread limit.
  EXPECT_EQ(Doc().m_globals.Threads.Get(), 4);
}

TEST_F(PreferencesPageTest, TheAgentListShowsAndStoresTheAgentName) {
  Doc().m_globals.AgentName = "Wget/1.21";
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    auto* agent = Control<wxChoice>(sheet.GetPage(0), P::IDC_AGENT);
    // An agent name that is neither entry's own shows as the first entry.
    EXPECT_EQ(agent->GetSelection(), 0);
    EXPECT_EQ(ToUtf8(agent->GetString(0)), "Netgarner");
    EXPECT_EQ(ToUtf8(agent->GetString(1)), "Internet Explorer");
    Choose(agent, 1);
    PressOk(sheet);
  });
  EXPECT_EQ(Doc().m_globals.AgentName.Get(), BrowserAgentString);
  // Opening the sheet again proves the way back: the stored agent string has to select entry 1.
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    EXPECT_EQ(Control<wxChoice>(sheet.GetPage(0), P::IDC_AGENT)->GetSelection(), 1);
    PressCancel(sheet);
  });
}

TEST_F(PreferencesPageTest, ThePortTakesAnyIntegerAndTheSecureFlagStays) {
  // Set before the sheet opens, so that the disabled box shows a tick and OK has a value it could
  // lose.
  Doc().m_globals.UseSSL = true;
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 3));
    wxWindow* page = sheet.GetPage(3);
    auto* port = Control<wxTextCtrl>(page, X::IDC_PORT);
    auto* ssl = Control<wxCheckBox>(page, X::IDC_USE_SSL);
    EXPECT_FALSE(ssl->IsEnabled());
    EXPECT_TRUE(ssl->GetValue());
    // Host and port whatever "Use a proxy" says.
    EXPECT_FALSE(Control<wxCheckBox>(page, X::IDC_USE_PROXY)->GetValue());
    EXPECT_TRUE(Control<wxTextCtrl>(page, X::IDC_HOST)->IsEnabled());
    EXPECT_TRUE(port->IsEnabled());
    Type(port, "abc");
    PressOk(sheet);
    EXPECT_TRUE(sheet.IsModal());
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{
                               InLanguage("Please enter an integer.", "Indtast et heltal.")});
    // Leaving the page validates the port just as OK does, with the same warning.
    EXPECT_FALSE(Turn(sheet, 0));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{
                               InLanguage("Please enter an integer.", "Indtast et heltal.")});
    // Zero passes, and so does 70000 below, although it is above the largest TCP port, 65535: the
    // page requires an integer and checks no range.
    Type(port, "0");
    EXPECT_TRUE(Turn(sheet, 0));
    ASSERT_TRUE(Turn(sheet, 3));
    Type(port, "70000");
    Type(Control<wxTextCtrl>(page, X::IDC_HOST), "proxy.local");
    Click(Control<wxCheckBox>(page, X::IDC_USE_PROXY), true);
    PressOk(sheet);
  });
  // The earlier boxes have all been taken, so an empty list means that 0 and 70000 raised no
  // warning.
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(Doc().m_globals.Port.Get(), 70000);
  EXPECT_EQ(Doc().m_globals.Proxy.Get(), "proxy.local");
  EXPECT_TRUE(Doc().m_globals.UseProxy.Get());
  EXPECT_TRUE(Doc().m_globals.UseSSL.Get());
}

TEST_F(PreferencesPageTest, OnlyShownPagesWrite) {
  // The value the document holds when the sheet opens. If the unshown page wrote on OK, 8080 could
  // come back over the 3128 set meanwhile.
  Doc().m_globals.Port = 8080;
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    // The Proxy page is never shown: a port changed meanwhile stays as it is.
    Doc().m_globals.Port = 3128;
    Click(Control<wxCheckBox>(sheet.GetPage(0), P::IDC_QUIT_WHEN_DONE), true);
    PressOk(sheet);
  });
  EXPECT_EQ(Doc().m_globals.Port.Get(), 3128);
  EXPECT_TRUE(Doc().m_globals.QuitWhenDone.Get());
  // The flag is cleared again so that it is not left on while the program is still running.
  Doc().m_globals.QuitWhenDone = false;
}

}  // namespace
