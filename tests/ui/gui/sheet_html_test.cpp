// The Html Path page: the remembered login and when it is offered, the URL box of a session that
// has started, and a stored URL that comes back unchanged.
#include "sheet_fixture.h"
#include "sheets/html_prop.h"

namespace {

using H = CHtmlProp;

class HtmlPageTest : public SheetTest {
 protected:
  static wxTextCtrl* Box(CSessionSheet& sheet, int id) {
    return Control<wxTextCtrl>(sheet.GetPage(0), id);
  }
  // The user-name box loses the focus.
  static void LeaveUser(CSessionSheet& sheet) {
    wxTextCtrl* user = Box(sheet, H::IDC_USER);
    wxFocusEvent leave(wxEVT_KILL_FOCUS, user->GetId());
    leave.SetEventObject(user);
    user->ProcessWindowEvent(leave);
  }
};

TEST_F(HtmlPageTest, ARememberedLoginIsOfferedOnlyForItsSite) {
  WithNewHtmlScan(
      "https://example.com/members/", [&](CSessionSheet& sheet) { PressOk(sheet); }, "ann",
      "secret");
  EXPECT_EQ(LastHtmlLogin().user, "ann");

  WithNewHtmlScan("https://EXAMPLE.com/other/", [&](CSessionSheet& sheet) {
    EXPECT_EQ(Text(Box(sheet, H::IDC_USER)), "ann");
    EXPECT_EQ(Text(Box(sheet, H::IDC_PASSWORD)), "secret");
    PressCancel(sheet);
  });
  // The first fifteen characters are the same, the host is not: nothing is filled, and typing
  // the user name again does not bring the password either.
  WithNewHtmlScan("https://example.org/members/", [&](CSessionSheet& sheet) {
    EXPECT_EQ(Text(Box(sheet, H::IDC_USER)), "");
    Type(Box(sheet, H::IDC_USER), "ann");
    LeaveUser(sheet);
    EXPECT_EQ(Text(Box(sheet, H::IDC_PASSWORD)), "");
    // On the remembered site it does.
    Type(Box(sheet, H::IDC_URL), "https://example.com:443/x");
    LeaveUser(sheet);
    EXPECT_EQ(Text(Box(sheet, H::IDC_PASSWORD)), "secret");
    Shot(sheet, "html_login");
    PressCancel(sheet);
  });
}

TEST_F(HtmlPageTest, AStoredUrlIsNotDecodedTwice) {
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a%2520b/");
  ASSERT_EQ(session->m_strUrl.Get(), "http://127.0.0.1:9/a%20b/");
  ASSERT_TRUE(Frame()->GetSessionView()->SelectSessionForTest(session->m_nId));
  WithCommand(ID_EDIT_PROPERTIES, [&](CSessionSheet& sheet) {
    EXPECT_TRUE(Box(sheet, H::IDC_URL)->IsEditable());
    PressOk(sheet);
  });
  EXPECT_EQ(session->m_strUrl.Get(), "http://127.0.0.1:9/a%20b/");
  // An edited URL is cleaned as a new one is.
  WithCommand(ID_EDIT_PROPERTIES, [&](CSessionSheet& sheet) {
    Type(Box(sheet, H::IDC_URL), " http://127.0.0.1:9/c%20d/ ");
    PressOk(sheet);
  });
  EXPECT_EQ(session->m_strUrl.Get(), "http://127.0.0.1:9/c d/");
}

TEST_F(HtmlPageTest, ARunningSessionsUrlIsReadOnly) {
  TestServer server;
  server.Route("/stall.html", Stalled("text/html"));
  Doc().m_globals.Threads = 1;
  CRefHolder<CSession> session = StartSession(server.Url("/stall.html"));
  ASSERT_TRUE(PumpUntil([&] { return server.Stalled() == 1; }));
  ASSERT_TRUE(
      PumpUntil([&] { return Frame()->GetSessionView()->SelectSessionForTest(session->m_nId); }));
  WithCommand(ID_EDIT_PROPERTIES, [&](CSessionSheet& sheet) {
    EXPECT_FALSE(Box(sheet, H::IDC_URL)->IsEditable());
    Type(Box(sheet, H::IDC_USER), "bob");
    PressOk(sheet);
  });
  EXPECT_EQ(session->m_strUrl.Get(), server.Url("/stall.html"));
  EXPECT_EQ(session->m_strUser.Get(), "bob");
  server.ReleaseStalls();
}

TEST_F(HtmlPageTest, TheFirstTextTypedIntoANewScansUrlBoxReplacesTheOpeningText) {
  WithCommand(ID_FILE_NEWHTMLSCAN, [&](CSessionSheet& sheet) {
    wxTextCtrl* url = Box(sheet, H::IDC_URL);
    ASSERT_EQ(Text(url), "http://");
    EXPECT_TRUE(PumpUntil([url] {
      long from = 0, to = 0;
      url->GetSelection(&from, &to);
      return wxWindow::FindFocus() == url && from == 0 && to == url->GetLastPosition();
    })) << "the URL box's text is not selected when it has the focus";
    url->WriteText("http://h/index.html");
    EXPECT_EQ(Text(url), "http://h/index.html");
    PressCancel(sheet);
  });
}

}  // namespace
