// The document's four sheet commands: their pages and titles, Cancel without a trace, OK that
// queues the session as the command line builds it, and the preferences copied back.
#include "core/document.h"
#include "settings/setting_fields.h"
#include "sheet_fixture.h"
#include "sheets/html_prop.h"
#include "sheets/image_prop.h"
#include "sheets/target_prop.h"

namespace {

// Gathers the page captions in page order. The check inside the loop compares each with the label
// on its tab, so a caller that compares the returned list has tested both texts. A mismatch there
// fails the test but does not stop the loop.
std::vector<std::string> Captions(CSessionSheet& sheet) {
  std::vector<std::string> captions;
  for (size_t i = 0; i < sheet.GetPageCount(); ++i) {
    captions.push_back(ToUtf8(sheet.GetPage(i)->GetCaption()));
    EXPECT_EQ(ToUtf8(sheet.GetBookCtrl()->GetPageText(i)), captions.back());
  }
  return captions;
}

// Everything a new session holds that the pages or the set-up decide, as name=value lines.
std::vector<std::string> Describe(CSession& s) {
  std::vector<std::string> lines = {
      "type=" + std::to_string(s.m_nType),
      "state=" + std::to_string(ToInt(s.m_nState.Get())),
      "url=" + s.m_strUrl.Get(),
      "imageUrl=" + s.m_strImageUrl.Get(),
      "imageFormat=" + s.m_strImageFormat.Get(),
      "first=" + std::to_string(s.m_nImageFirst.Get()),
      "last=" + std::to_string(s.m_nImageLast.Get()),
      "user=" + s.m_strUser.Get(),
      "password=" + s.m_strPassword.Get(),
      "SpecialTrick=" + std::to_string(s.m_settings.SpecialTrick.Get()),
      "PriorityPending=" + std::to_string(s.m_settings.PriorityPending.Get()),
  };
  for (const SessionField& field : SessionProfileFields()) {
    lines.push_back(std::string(field.name) + "=" + FieldText(s.m_settings, field));
  }
  CSession::Guard queue(s.m_csQueue);
  lines.push_back("entries=" + std::to_string(s.m_queue.size()));
  for (CDownloadItem* item : s.m_queue) lines.push_back("entry=" + item->m_strUrl);
  return lines;
}

class SheetCommandsTest : public SheetTest {
 protected:
  // The session the scheduler got last.
  static CSession* Newest() {
    // Takes the highest id, which relies on ids growing as sessions are made. The result is null
    // when the scheduler has no session, and it is a plain pointer that holds no reference.
    std::vector<CSession*> list = Sessions();
    CSession* newest = nullptr;
    for (CSession* s : list) {
      if (!newest || s->m_nId > newest->m_nId) newest = s;
    }
    return newest;
  }
};

TEST_F(SheetCommandsTest, NewHtmlScanShowsItsThreePagesAndCancelLeavesNothing) {
  const size_t before = Sessions().size();
  WithCommand(ID_FILE_NEWHTMLSCAN, [&](CSessionSheet& sheet) {
    EXPECT_EQ(ToUtf8(sheet.GetTitle()),
              InLanguage("HTML Scan Properties", "Egenskaber for HTML Session"));
    EXPECT_EQ(Captions(sheet), (std::vector<std::string>{InLanguage("Html Path", "HTML-adresse"),
                                                         InLanguage("Target Path", "Destination"),
                                                         InLanguage("Filters", "Filtre")}));
    EXPECT_EQ(Text(Control<wxTextCtrl>(sheet.GetPage(0), 1002)), "http://");
    for (size_t i = 0; i < sheet.GetPageCount(); ++i) {
      ASSERT_TRUE(Turn(sheet, i));
      Shot(sheet, "html_scan_" + std::to_string(i + 1));
    }
    PressCancel(sheet);
  });
  EXPECT_EQ(Sessions().size(), before);
  EXPECT_TRUE(RecentDownloadPaths().empty());
}

TEST_F(SheetCommandsTest, NewImageScanShowsItsTwoPagesAndCancelLeavesNothing) {
  const size_t before = Sessions().size();
  WithCommand(ID_FILE_NEWIMAGESCAN, [&](CSessionSheet& sheet) {
    EXPECT_EQ(ToUtf8(sheet.GetTitle()),
              InLanguage("Image Scan Properties", "Egenskaber for Image Session"));
    EXPECT_EQ(Captions(sheet),
              (std::vector<std::string>{InLanguage("Image Path", "Billedadresse"),
                                        InLanguage("Target Path", "Destination")}));
    EXPECT_EQ(Text(Control<wxTextCtrl>(sheet.GetPage(0), CImageProp::IDC_URL)), "http://");
    Type(Control<wxTextCtrl>(sheet.GetPage(0), CImageProp::IDC_URL),
         "http://www.example.com/gallery/img007.jpg");
    for (size_t i = 0; i < sheet.GetPageCount(); ++i) {
      ASSERT_TRUE(Turn(sheet, i));
      Shot(sheet, "image_scan_" + std::to_string(i + 1));
    }
    Press(sheet, wxID_CANCEL);
  });
  EXPECT_EQ(Sessions().size(), before);
}

TEST_F(SheetCommandsTest, PreferencesShowFourPagesAndCancelKeepsEverything) {
  const std::string path = Doc().m_defaults.DownloadPath.Get();
  Doc().m_globals.Threads = 4;  // no session exists here
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    EXPECT_EQ(ToUtf8(sheet.GetTitle()),
              InLanguage("Global Properties", "Egenskaber for alle sessioner"));
    EXPECT_EQ(Captions(sheet), (std::vector<std::string>{InLanguage("Preferences", "Indstillinger"),
                                                         InLanguage("Target Path", "Destination"),
                                                         InLanguage("Filters", "Filtre"),
                                                         InLanguage("Proxy", "Proxy")}));
    for (size_t i = 0; i < sheet.GetPageCount(); ++i) {
      ASSERT_TRUE(Turn(sheet, i));
      Shot(sheet, "preferences_" + std::to_string(i + 1));
    }
    Type(Control<wxTextCtrl>(sheet.GetPage(1), 1001), "/changed");
    PressCancel(sheet);
  });
  EXPECT_EQ(Doc().m_defaults.DownloadPath.Get(), path);
  EXPECT_TRUE(Sessions().empty());
}

TEST_F(SheetCommandsTest, PropertiesShowThePagesOfTheSessionsType) {
  EXPECT_FALSE(UpdateState(ID_EDIT_PROPERTIES).first);
  CRefHolder<CSession> html = StartWaitingSession("http://www.example.com/");
  ASSERT_TRUE(Frame()->GetSessionView()->SelectSessionForTest(html->m_nId));
  EXPECT_TRUE(UpdateState(ID_EDIT_PROPERTIES).first);
  WithCommand(ID_EDIT_PROPERTIES, [&](CSessionSheet& sheet) {
    EXPECT_EQ(ToUtf8(sheet.GetTitle()), InLanguage("Session Properties", "Egenskaber for session"));
    EXPECT_EQ(Captions(sheet), (std::vector<std::string>{InLanguage("Html Path", "HTML-adresse"),
                                                         InLanguage("Target Path", "Destination"),
                                                         InLanguage("Filters", "Filtre")}));
    Shot(sheet, "properties_html_1");
    PressCancel(sheet);
  });

  NewSessionRequest request;
  request.type = SessionImageScan;
  request.url = "http://www.example.com/img01.jpg";
  CRefHolder<CSession> image = Doc().NewSession(request);
  ASSERT_TRUE(
      PumpUntil([&] { return Frame()->GetSessionView()->FindSessionRow(image->m_nId) >= 0; }));
  ASSERT_TRUE(Frame()->GetSessionView()->SelectSessionForTest(image->m_nId));
  WithCommand(ID_EDIT_PROPERTIES, [&](CSessionSheet& sheet) {
    EXPECT_EQ(ToUtf8(sheet.GetTitle()), InLanguage("Session Properties", "Egenskaber for session"));
    EXPECT_EQ(Captions(sheet),
              (std::vector<std::string>{InLanguage("Image Path", "Billedadresse"),
                                        InLanguage("Target Path", "Destination")}));
    Shot(sheet, "properties_image_1");
    PressCancel(sheet);
  });
}

TEST_F(SheetCommandsTest, AnHtmlScanFromTheDesktopEqualsTheCommandLines) {
  WriteIni("[example.com]\nLevel=6\nExcludeFilter=*ad*\n");
  // The blanks and the tab must be trimmed, and the escape shows how often the URL is decoded:
  // a%2520b becomes a%20b after one pass, but would become "a b" after a second.
  const std::string url = "  http://www.example.com/a%2520b/index.html\t";
  WithNewHtmlScan(
      url,
      [&](CSessionSheet& sheet) {
        // Every page shown, so every page writes; each writes once.
        for (size_t i = 0; i < sheet.GetPageCount(); ++i) ASSERT_TRUE(Turn(sheet, i));
        PressOk(sheet);
      },
      "ann", "secret");
  // Fetched before the second session is submitted, since Newest would return that one afterwards.
  CSession* desktop = Newest();
  ASSERT_NE(desktop, nullptr);
  // The URL cleaned once, whatever the pages' life runs.
  EXPECT_EQ(desktop->m_strUrl.Get(), "http://www.example.com/a%20b/index.html");
  EXPECT_EQ(desktop->m_settings.DownloadLevel.Get(), 6);

  NewSessionRequest request;
  // The same raw text as the sheet was given, so this path has to do its own trimming and decoding
  // to match.
  request.url = url;
  request.user = "ann";
  request.password = "secret";
  CRefHolder<CSession> cli = Doc().PrepareSession(request);
  // Submitted before the comparison, because the state and the queue entries are among the lines
  // Describe compares.
  Doc().SubmitSession(*cli);
  std::vector<std::string> mine = Describe(*desktop);
  std::vector<std::string> theirs = Describe(*cli);
  EXPECT_EQ(mine, theirs);
  // One OK, one recent path.
  EXPECT_EQ(RecentDownloadPaths(), (std::vector<std::string>{Doc().m_defaults.DownloadPath}));
}

TEST_F(SheetCommandsTest, AnImageScanFromTheDesktopEqualsTheCommandLines) {
  const std::string url = "http://www.example.com/my%20pics/img007.jpg";
  m_boxes.SetAnswer(wxID_YES);  // one image: the question is answered Yes
  WithNewImageScan(url, [&](CSessionSheet& sheet) { PressOk(sheet); });
  ASSERT_EQ(TakeBoxes().size(), 1u);
  CSession* desktop = Newest();
  ASSERT_NE(desktop, nullptr);
  // Two changes show here: my%20pics is decoded to "my pics", and the three digits of img007
  // become three question marks.
  EXPECT_EQ(desktop->m_strUrl.Get(), "http://www.example.com/my pics/img???.jpg");

  NewSessionRequest request;
  request.type = SessionImageScan;
  // The raw URL again, so equality means that PrepareSession reaches the same pattern and the same
  // first and last image as the sheet does after a Yes.
  request.url = url;
  CRefHolder<CSession> cli = Doc().PrepareSession(request);
  Doc().SubmitSession(*cli);
  EXPECT_EQ(Describe(*desktop), Describe(*cli));
}

// The sample names its site: the section applies on the desktop as on the command line, whether
// Target Path is shown or not.
TEST_F(SheetCommandsTest, AnImageScanGetsItsSiteSectionLikeTheCommandLines) {
  WriteIni("[example.com]\nLevel=6\nTimeout=9\nDownloadPath=/site/pics\nRandomize=1\n");
  const std::string url = "http://www.example.com/pics/img007.jpg";
  NewSessionRequest request;
  request.type = SessionImageScan;
  request.url = url;
  CRefHolder<CSession> cli = Doc().PrepareSession(request);
  Doc().SubmitSession(*cli);
  ASSERT_EQ(cli->m_settings.DownloadLevel.Get(), 6);

  for (const bool showTarget : {false, true}) {
    m_boxes.SetAnswer(wxID_YES);  // one image: the question is answered Yes
    WithNewImageScan(url, [&](CSessionSheet& sheet) {
      if (showTarget) {
        ASSERT_TRUE(Turn(sheet, 1));
        EXPECT_EQ(ToUtf8(Control<wxTextCtrl>(sheet.GetPage(1), CTargetProp::IDC_LEVEL)->GetValue()),
                  "6");
        EXPECT_EQ(ToUtf8(Control<wxTextCtrl>(sheet.GetPage(1), CTargetProp::IDC_PATH)->GetValue()),
                  "/site/pics");
      }
      PressOk(sheet);
    });
    (void)TakeBoxes();
    CSession* desktop = Newest();
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(Describe(*desktop), Describe(*cli)) << "Target Path shown: " << showTarget;
  }
}

// A URL typed into the open sheet is set up as the command line sets it up; the user's edits on
// Target Path win, and a URL changed afterwards reaches only the values the user left alone.
TEST_F(SheetCommandsTest, AUrlTypedIntoTheSheetIsSetUpLikeTheCommandLines) {
  WriteIni("[example.com]\nLevel=6\nExcludeFilter=*ad*\n");
  const std::string site = "http://www.example.com/a/index.html";
  const std::string local = "file:///srv/site/index.html";
  WithNewHtmlScan("", [&](CSessionSheet& sheet) {
    Type(Control<wxTextCtrl>(sheet.GetPage(0), CHtmlProp::IDC_URL), site);
    ASSERT_TRUE(Turn(sheet, 1));
    wxTextCtrl* level = Control<wxTextCtrl>(sheet.GetPage(1), CTargetProp::IDC_LEVEL);
    wxTextCtrl* path = Control<wxTextCtrl>(sheet.GetPage(1), CTargetProp::IDC_PATH);
    EXPECT_EQ(ToUtf8(level->GetValue()), "6");
    Type(path, "/mine/");
    ASSERT_TRUE(Turn(sheet, 0));
    Type(Control<wxTextCtrl>(sheet.GetPage(0), CHtmlProp::IDC_URL), local);
    ASSERT_TRUE(Turn(sheet, 1));
    EXPECT_EQ(ToUtf8(level->GetValue()), "3");  // the local source's, not the old site's
    EXPECT_EQ(ToUtf8(path->GetValue()), "/mine/");
    PressOk(sheet);
  });
  CSession* desktop = Newest();
  ASSERT_NE(desktop, nullptr);

  NewSessionRequest request;
  request.url = local;
  request.userValues = [](CSession& s) { s.m_settings.DownloadPath = "/mine/"; };
  CRefHolder<CSession> cli = Doc().PrepareSession(request);
  Doc().SubmitSession(*cli);
  EXPECT_EQ(Describe(*desktop), Describe(*cli));
}

TEST_F(SheetCommandsTest, OkQueuesTheSessionAndAsksForATick) {
  // Read before the sheet opens, so a tick that arrives while it is closing still counts.
  const int ticks = Frame()->GetTickCount();
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) { PressOk(sheet); });
  CSession* session = Newest();
  ASSERT_NE(session, nullptr);
  // It stays waiting because SetUp sets Threads to 0, which keeps sessions from being admitted.
  EXPECT_EQ(session->m_nState.Get(), SessionWaiting);
  {
    // The inner block releases the queue lock before the waits below, so the event loop does not
    // run with it held.
    CSession::Guard queue(session->m_csQueue);
    ASSERT_EQ(session->m_queue.size(), 1u);
  }
  EXPECT_TRUE(PumpUntil([&] { return Frame()->GetTickCount() > ticks; }));
  EXPECT_TRUE(
      PumpUntil([&] { return Frame()->GetSessionView()->FindSessionRow(session->m_nId) >= 0; }));
}

TEST_F(SheetCommandsTest, ChangedPreferencesReachTheNextSessionOnly) {
  // A port nobody listens on: the session may be admitted once the preferences give threads.
  CRefHolder<CSession> existing = StartWaitingSession("http://127.0.0.1:9/");
  Doc().m_globals.Threads = 1;
  const std::string before = existing->m_settings.DownloadPath.Get();
  const std::string changed = m_sandbox.Str() + "/elsewhere";
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    // The page has to be shown before OK, because a page that was not shown writes nothing back.
    ASSERT_TRUE(Turn(sheet, 1));
    Type(Control<wxTextCtrl>(sheet.GetPage(1), 1001), changed);
    PressOk(sheet);
  });
  EXPECT_EQ(Doc().m_defaults.DownloadPath.Get(), changed);
  // A session carries its own copy of the settings, so new defaults leave an existing one as it
  // was.
  EXPECT_EQ(existing->m_settings.DownloadPath.Get(), before);
  WithNewHtmlScan("http://www.example.com/", [&](CSessionSheet& sheet) {
    EXPECT_EQ(Text(Control<wxTextCtrl>(sheet.GetPage(1), 1001)), changed);
    PressCancel(sheet);
  });
}

TEST_F(SheetCommandsTest, CtrlNOpensTheHtmlScanSheet) {
  FocusPane(Frame()->GetSessionView());
  bool opened = false;
  WithSheet(
      [&] {
        wxUIActionSimulator sim;
        sim.Char('N', wxMOD_CONTROL);
        // The sheet runs its modal loop inside this wait and is closed there.
        PumpUntil([&] { return opened; });
      },
      [&](CSessionSheet& sheet) {
        opened = true;
        EXPECT_EQ(ToUtf8(sheet.GetTitle()),
                  InLanguage("HTML Scan Properties", "Egenskaber for HTML Session"));
        PressCancel(sheet);
      });
  EXPECT_TRUE(opened);
}

}  // namespace
