// The document's core without worker threads: the profile at construction and destruction, the
// posts of OnTick, quit-when-done, and the order in which a new session is set up.
#include "core/document.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/frame_sink.h"
#include "core/session.h"
#include "core/states.h"
#include "core_fakes.h"
#include "platform/profile_store.h"
#include "settings/ini_file.h"
#include "settings/setting_fields.h"
#include "support/sandbox.h"
#include "worker_fakes.h"

namespace {

using core_test::RecordingSink;
using worker_test::FakePipeline;

NewSessionRequest Request(int32_t type, std::string url, std::string user = {},
                          std::string password = {}) {
  // The other members keep their defaults. A test that needs userValues sets it on the returned
  // request.
  NewSessionRequest request;
  request.type = type;
  request.url = std::move(url);
  request.user = std::move(user);
  request.password = std::move(password);
  return request;
}

// A starter that cannot start a thread: an admitted session closes at once, without a worker,
// so the scheduler's bookkeeping can be watched on this thread alone.
std::thread NoThread(std::function<void()>) {
  // The same exception type that the std::thread constructor throws when the system cannot give it
  // a thread.
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sink and ini path are global, so they are set before a test builds its document and reset in
    // TearDown. The documents are locals of the test bodies and are gone by then, so none of them
    // outlives the sink it posts to.
    SetFrameSink(&m_sink);
    SetIniPath(m_sandbox.Str() + "/Netgarner.ini");
  }
  void TearDown() override {
    SetIniPath(std::string());
    SetFrameSink(nullptr);
  }
  void WriteIni(const std::string& text) const { m_sandbox.Write("Netgarner.ini", text); }

  std::vector<FrameMessage> DocumentPosts() const {
    std::vector<FrameMessage> posts;
    for (const FrameMessage& m : m_sink.Messages()) {
      // Keeps the posts about the document as a whole. A WM_APP_SESSIONCHANGED with a nonzero
      // wParam is dropped, and so is WM_APP_TICKNOW, so tests can compare the result with an exact
      // list.
      if (m.message == WM_APP_RELOADLOG || m.message == WM_CLOSE ||
          (m.message == WM_APP_SESSIONCHANGED && m.wParam == 0)) {
        posts.push_back(m);
      }
    }
    return posts;
  }

  Sandbox m_sandbox;
  RecordingSink m_sink;
  MemoryProfileStore m_profile;
  FakePipeline m_pipeline;
};

TEST_F(DocumentTest, ReadsBothSectionsAndWritesThemOnlyWhenAsked) {
  m_profile.WriteInt("Settings", "Threads", 7);
  m_profile.WriteString("Session", "FileExtensions", "png");
  m_profile.WriteInt("Session", "UseFileSizeFilter", 0);
  m_profile.WriteInt("Settings", "Window", 42);  // the frame's own value
  const auto before = m_profile.Values();
  {
    // The inner scope ends the document's life inside the test, because the profile is written, if
    // at all, when the document is destroyed.
    CDocCore doc(m_profile, m_pipeline);
    EXPECT_EQ(doc.m_globals.Threads, 7);
    EXPECT_EQ(doc.m_defaults.FileExtensions.Get(), "png");
    EXPECT_FALSE(doc.m_defaults.UseFileSizeFilter);
    EXPECT_EQ(doc.m_defaults.DownloadLevel, 2) << "a missing value gives its default";
    // A change that must not reach the profile, since this document was not told to save.
    doc.m_globals.Threads = 3;
  }
  EXPECT_EQ(m_profile.Values(), before) << "nothing written unless the owner asks";

  {
    // This document reads the profile afresh and so starts with 7 again; the 3 of the first one
    // was lost with it.
    CDocCore doc(m_profile, m_pipeline);
    doc.m_globals.Threads = 3;
    doc.m_defaults.DownloadLevel = 9;
    doc.SetSaveOnExit(true);
  }
  EXPECT_EQ(m_profile.GetInt("Settings", "Threads", 0), 3);
  EXPECT_EQ(m_profile.GetInt("Session", "DownloadLevel", 0), 9);
  EXPECT_EQ(m_profile.GetInt("Settings", "Window", 0), 42) << "left as it was";
  // Saving writes each field of both tables, including those that were missing before and hold
  // their defaults.
  for (const auto& f : GlobalProfileFields()) EXPECT_TRUE(m_profile.Has("Settings", f.name));
  for (const auto& f : SessionProfileFields()) EXPECT_TRUE(m_profile.Has("Session", f.name));
  EXPECT_FALSE(m_profile.Has("Session", "SpecialTrick"));
}

TEST_F(DocumentTest, OnTickCopiesThreadsAndPostsOnlyAfterAChange) {
  CDocCore doc(m_profile, m_pipeline, NoThread);
  doc.m_globals.Threads = 0;
  EXPECT_FALSE(doc.OnTick());
  EXPECT_EQ(doc.m_manager.m_nMaxRunning, 0);
  EXPECT_TRUE(DocumentPosts().empty());

  CRefHolder<CSession> s = doc.NewSession(Request(SessionHtmlScan, "http://h/a.html"));
  // Creating the session posts messages of its own. They are cleared so that the next check sees
  // only those of OnTick.
  m_sink.Clear();
  EXPECT_FALSE(doc.OnTick()) << "no place to run it";
  EXPECT_TRUE(DocumentPosts().empty());

  doc.m_globals.Threads = 2;
  // OnTick first copies Threads to the scheduler, which then has room and admits the waiting
  // session. That is the change it reports with true and with the two posts below, in this order.
  EXPECT_TRUE(doc.OnTick());
  EXPECT_EQ(doc.m_manager.m_nMaxRunning, 2);
  EXPECT_EQ(DocumentPosts(),
            (std::vector<FrameMessage>{{WM_APP_SESSIONCHANGED, 0, 0}, {WM_APP_RELOADLOG, 0, 0}}));
}

TEST_F(DocumentTest, QuitWhenDoneClosesOnlyAfterASessionWasAdmittedAndNoneRuns) {
  CDocCore doc(m_profile, m_pipeline, NoThread);
  doc.m_globals.QuitWhenDone = true;
  doc.m_globals.Threads = 0;
  CRefHolder<CSession> s = doc.NewSession(Request(SessionHtmlScan, "http://h/a.html"));
  // Nothing is running during these ticks either, so an idle scheduler alone is not enough to
  // quit.
  doc.OnTick();
  doc.OnTick();
  EXPECT_EQ(m_sink.Count(WM_CLOSE), 0u) << "no session was ever admitted";

  doc.m_globals.Threads = 1;
  doc.OnTick();  // admitted; its worker cannot start, so it closes at once
  // The started count keeps the admission although the session has already closed and the running
  // count is back at 0. Both conditions for quitting are thus met within a single tick.
  EXPECT_EQ(doc.m_manager.m_nStarted, 1);
  EXPECT_EQ(doc.m_manager.m_nRunning, 0);
  EXPECT_EQ(m_sink.Count(WM_CLOSE), 1u);
  EXPECT_EQ(m_sink.Messages().back(), (FrameMessage{WM_CLOSE, 0, 0}));

  doc.m_globals.QuitWhenDone = false;
  // With the switch off again the same idle state posts nothing more, so the count stays at 1.
  doc.OnTick();
  EXPECT_EQ(m_sink.Count(WM_CLOSE), 1u);
}

TEST_F(DocumentTest, SubmitQueuesSchedulesAndKeepsTheCallersReference) {
  CDocCore doc(m_profile, m_pipeline, NoThread);
  // With no thread allowed, the submitted session stays in the waiting state that is checked
  // below.
  doc.m_globals.Threads = 0;
  CRefHolder<CSession> s = doc.PrepareSession(Request(SessionHtmlScan, "http://h/a.html"));
  EXPECT_EQ(s->m_nState, SessionNew);
  EXPECT_TRUE(s->m_queue.empty());
  m_sink.Clear();

  doc.SubmitSession(*s);
  EXPECT_EQ(s->m_nState, SessionWaiting);
  ASSERT_EQ(s->m_queue.size(), 1u);
  EXPECT_EQ(s->m_queue[0]->m_strUrl, "http://h/a.html");
  // The scheduler takes a reference of its own, so the session stays alive if the caller lets go
  // of its holder.
  EXPECT_EQ(s->RefCount(), 2) << "the caller's and the scheduler's";
  const std::vector<FrameMessage> posts = m_sink.Messages();
  ASSERT_GE(posts.size(), 2u);
  // Only the last two posts are fixed: the request for an immediate tick, then the change of the
  // list. Earlier ones may come from filling the queue.
  EXPECT_EQ(posts[posts.size() - 2], (FrameMessage{WM_APP_TICKNOW, 0, 0}));
  EXPECT_EQ(posts.back(), (FrameMessage{WM_APP_SESSIONCHANGED, 0, 0}));
  // Find is called with the manager's lock held. The guard is declared after the document and so
  // is released before the document is destroyed.
  CSessionManager::Guard lock(doc.m_manager.m_cs);
  EXPECT_EQ(doc.m_manager.Find(s->m_nId), s.Get());
}

// ---- the order of set-up ----

TEST_F(DocumentTest, HtmlScanTakesTheCleanedUrlAndTheLogin) {
  CDocCore doc(m_profile, m_pipeline);
  doc.m_defaults.DownloadRetries = 1;
  CRefHolder<CSession> s = doc.PrepareSession(
      Request(SessionHtmlScan, "  http://h/my%20dir/\tpage.html\r\n", "ann", "secret"));
  EXPECT_EQ(s->m_nType, SessionHtmlScan);
  // Cleaning drops the outer blanks and the tab, carriage return and line feed, even inside the
  // URL, and turns "%20" into a blank.
  EXPECT_EQ(s->m_strUrl.Get(), "http://h/my dir/page.html");
  EXPECT_EQ(s->m_strUser.Get(), "ann");
  EXPECT_EQ(s->m_strPassword.Get(), "secret");
  EXPECT_EQ(s->m_settings.DownloadRetries, 1) << "copied from the defaults";
  // The session points at the document's own application settings and holds no copy, unlike its
  // session settings. The document must therefore outlive the session's use of them; here the
  // holder is declared later and released first.
  EXPECT_EQ(s->m_pGlobal, &doc.m_globals);
}

TEST_F(DocumentTest, ImageScanKeepsTheSampleAndTakesFormatNumbersAndCleanedTemplate) {
  CDocCore doc(m_profile, m_pipeline);
  const std::string sample = "http://h/my%20pics/img007.jpg";
  CRefHolder<CSession> s = doc.PrepareSession(Request(SessionImageScan, sample));
  EXPECT_EQ(s->m_strImageUrl.Get(), sample);
  EXPECT_EQ(s->m_strImageFormat.Get(), "http://h/my%%20pics/img%03d.jpg");
  EXPECT_EQ(s->m_nImageFirst, 7);
  EXPECT_EQ(s->m_nImageLast, 7);
  EXPECT_EQ(s->m_strUrl.Get(), "http://h/my pics/img???.jpg");
  // The worker's split keeps the template's blank; the outside rule compares it with the
  // entries' "%20" in one form.
  s->OnThreadStart();
  EXPECT_EQ(s->m_strServer.Get(), "h");
  EXPECT_EQ(s->m_strBasePath.Get(), "/my pics/");

  s->m_nImageLast = 9;
  doc.m_globals.Threads = 0;
  doc.SubmitSession(*s);
  std::vector<std::string> urls;
  for (const CDownloadItem* item : s->m_queue) urls.push_back(item->m_strUrl);
  EXPECT_EQ(urls, (std::vector<std::string>{"http://h/my%20pics/img007.jpg",
                                            "http://h/my%20pics/img008.jpg",
                                            "http://h/my%20pics/img009.jpg"}));
}

TEST_F(DocumentTest, TheUsersOwnValuesWinOverTheSiteSection) {
  WriteIni("[example.com]\nLevel=7\nRetries=3\nMaxThreads=2\nFileSizeFilter=20\n");
  CDocCore doc(m_profile, m_pipeline);
  NewSessionRequest request = Request(SessionHtmlScan, "http://www.example.com/index.html");
  // The callback runs after the site section has been applied, so its 4 replaces the section's 7.
  // Retries and the size filter are not touched by it and keep the site's values.
  request.userValues = [](CSession& s) { s.m_settings.DownloadLevel = 4; };
  CRefHolder<CSession> s = doc.PrepareSession(request);
  EXPECT_EQ(s->m_settings.DownloadLevel, 4) << "the command line wins";
  EXPECT_EQ(s->m_settings.DownloadRetries, 3) << "the site section applies";
  EXPECT_EQ(s->m_settings.FileSizeFilter, 20);
  // This one changes the document's settings and not the session's, so preparing a session for one
  // site affects how many sessions may run in all.
  EXPECT_EQ(doc.m_globals.Threads, 2) << "MaxThreads is application-wide";
  EXPECT_EQ(doc.m_defaults.DownloadRetries, 5) << "the defaults stay as they were";
}

// A login written into the start URL or the sample becomes the session's, unless a user name
// comes with the request (the command line's --user); the session keeps no trace of it in its
// URLs, its queue or its site section, and the fragment goes too.
struct UrlLoginCase {
  const char* name;
  int32_t type;
  const char* url;
  const char* user;  // given with the request; its password is "given"
  const char* sessionUrl;
  const char* entryUrl;
  const char* sessionUser;
  const char* sessionPassword;
};

void PrintTo(const UrlLoginCase& c, std::ostream* os) { *os << c.name; }

class DocumentUrlLoginTest : public DocumentTest,
                             public ::testing::WithParamInterface<UrlLoginCase> {};

TEST_P(DocumentUrlLoginTest, TheLoginMovesIntoTheSession) {
  const UrlLoginCase& c = GetParam();
  WriteIni("[example.com]\nRetries=3\n");
  CDocCore doc(m_profile, m_pipeline);
  doc.m_globals.Threads = 0;
  CRefHolder<CSession> s = doc.PrepareSession(
      Request(c.type, c.url, c.user, *c.user ? std::string("given") : std::string()));
  EXPECT_EQ(s->m_strUser.Get(), c.sessionUser);
  EXPECT_EQ(s->m_strPassword.Get(), c.sessionPassword);
  const std::string shown = c.type == SessionImageScan ? s->m_strImageUrl.Get() : s->m_strUrl.Get();
  EXPECT_EQ(shown, c.sessionUrl);
  EXPECT_EQ(s->m_settings.DownloadRetries, 3) << "the site section is found without the login";
  doc.SubmitSession(*s);
  ASSERT_EQ(s->m_queue.size(), 1u);
  EXPECT_EQ(s->m_queue[0]->m_strUrl, c.entryUrl);
  for (const std::string& text : {s->m_strUrl.Get(), s->m_strImageUrl.Get(),
                                  s->m_strImageFormat.Get(), s->m_queue[0]->m_strUrl}) {
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentUrlLoginTest,
    ::testing::Values(
        UrlLoginCase{"Html", SessionHtmlScan, " http://ann:s3cret@www.example.com/a%20b.html ", "",
                     "http://www.example.com/a b.html", "http://www.example.com/a b.html", "ann",
                     "s3cret"},
        UrlLoginCase{
            "HtmlGivenUserWins", SessionHtmlScan, "http://ann:s3cret@www.example.com/a.html", "bob",
            "http://www.example.com/a.html", "http://www.example.com/a.html", "bob", "given"},
        UrlLoginCase{"HtmlFragment", SessionHtmlScan, "http://www.example.com/a.html#part2", "",
                     "http://www.example.com/a.html", "http://www.example.com/a.html", "", ""},
        UrlLoginCase{"Image", SessionImageScan, "http://ann:s3cret@example.com/p/img07.jpg#x9", "",
                     "http://example.com/p/img07.jpg", "http://example.com/p/img07.jpg", "ann",
                     "s3cret"},
        UrlLoginCase{"ImageGivenUserWins", SessionImageScan,
                     "http://ann:s3cret@example.com/p/img07.jpg", "bob",
                     "http://example.com/p/img07.jpg", "http://example.com/p/img07.jpg", "bob",
                     "given"}));

struct LocalCase {
  const char* url;
  const char* ini;
  bool localDefaults;
};

class DocumentLocalSourceTest : public DocumentTest,
                                public ::testing::WithParamInterface<LocalCase> {};

TEST_P(DocumentLocalSourceTest, LocalStartUrlGetsTheLocalSourceDefaultsUnlessTheSiteGivesAPath) {
  const LocalCase& c = GetParam();
  WriteIni(c.ini);
  CDocCore doc(m_profile, m_pipeline);
  // Switched on beforehand so that the two outcomes differ: the local-source defaults turn it off,
  // and otherwise the session inherits it.
  doc.m_defaults.AppendParentPath = true;
  CRefHolder<CSession> s = doc.PrepareSession(Request(SessionHtmlScan, c.url));
  const SessionSettings& st = s->m_settings;
  if (c.localDefaults) {
    // In the case with Level=5 the result is still 3: the local-source defaults come after the
    // site section and overwrite its level.
    EXPECT_EQ(st.DownloadLevel, 3);
    EXPECT_TRUE(st.AppendSourcePath);
    EXPECT_FALSE(st.AppendParentPath);
    EXPECT_FALSE(st.PreventOutsideURL);
    EXPECT_FALSE(st.PreventOutsideDomain);
  } else {
    EXPECT_EQ(st.DownloadLevel, 2);
    EXPECT_FALSE(st.AppendSourcePath);
    EXPECT_TRUE(st.AppendParentPath);
    EXPECT_TRUE(st.PreventOutsideURL);
  }
}

// The file URLs with a host name have a site section to match, which a plain local path has not.
// There DownloadPath alone decides: with it the session keeps the document's defaults, and with
// only Level it does not.
INSTANTIATE_TEST_SUITE_P(
    Urls, DocumentLocalSourceTest,
    ::testing::Values(LocalCase{"file:///home/ann/site/index.html", "", true},
                      LocalCase{"C:\\site\\index.html", "", true},
                      LocalCase{"http://example.com/index.html", "", false},
                      // A site section that names the download path keeps every default.
                      LocalCase{"file://www.example.com/index.html",
                                "[example.com]\nDownloadPath=/srv/dl\n", false},
                      LocalCase{"file://www.example.com/index.html", "[example.com]\nLevel=5\n",
                                true}));

TEST_F(DocumentTest, UserValuesComeAfterTheLocalSourceDefaults) {
  CDocCore doc(m_profile, m_pipeline);
  NewSessionRequest request = Request(SessionHtmlScan, "file:///srv/site/index.html");
  // Both values differ from the local-source defaults of 3 and off, so they survive only if the
  // callback runs last. The full order is defaults, site section, local-source defaults, then the
  // user's values.
  request.userValues = [](CSession& s) {
    s.m_settings.DownloadLevel = 9;
    s.m_settings.PreventOutsideURL = true;
  };
  CRefHolder<CSession> s = doc.PrepareSession(request);
  EXPECT_EQ(s->m_settings.DownloadLevel, 9);
  EXPECT_TRUE(s->m_settings.PreventOutsideURL);
  EXPECT_TRUE(s->m_settings.AppendSourcePath) << "the local-source default still applies";
}

}  // namespace
