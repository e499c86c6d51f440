// Sessions that outlive a close: the stopped sessions named beside the profile at close, listed
// again at the next start, continued by Resume, and thrown away with their journals by Delete.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/session_journal.h"
#include "core/session_manager.h"
#include "frame_fixture.h"

namespace {

namespace fs = std::filesystem;

class ResumeTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // Both runs keep their journals in the sandbox.
    setenv("XDG_STATE_HOME", (m_sandbox.Path() / "state").c_str(), 1);
    std::string index = "<html><body>";
    for (const char* page : {"a.html", "stall.html", "b.html", "c.html"})
      index += std::string("<a href=\"") + page + "\">" + page + "</a>";
    m_server.Route("/index.html", Reply::Text(index + "</body></html>"));
    for (const char* page : {"a", "b", "c"})
      m_server.Route(std::string("/") + page + ".html",
                     Reply::Text(std::string("<html><body>page ") + page + "</body></html>"));
    m_server.Route("/stall.html", Stalled("text/html"));
  }

  fs::path ListPath() const { return m_config / "Netgarner" / "StoppedSessions.txt"; }

  // An HTML Scan of the index and the pages it links, one transfer at a time, into folder.
  CRefHolder<CSession> Crawl(const std::string& folder) {
    NewSessionRequest request;
    request.url = m_server.Url("/index.html");
    const std::string path = (m_sandbox.Path() / folder).string();
    request.userValues = [path](CSession& s) {
      s.m_settings.DownloadPath = path;
      s.m_settings.DownloadLevel = 2;
      s.m_settings.Connections = 1;
    };
    return Doc().NewSession(request);
  }

  struct Counts {
    int32_t downloaded = -1, skipped = -1, failed = -1;
    size_t queued = 0;
    bool operator==(const Counts&) const = default;
  };
  static Counts CountsOf(CSession& session) {
    CSession::Guard queue(session.m_csQueue);
    return {session.m_nDownloaded.Get(), session.m_nSkipped.Get(), session.m_nFailed.Get(),
            session.m_queue.size()};
  }

  // Crawls until the transfer hangs at the stalled page, then closes the frame as the user does
  // (Yes to the question) and ends the program. The counts of the session as the close found it
  // (the entry the stop cut short is not among them), and where its journal is.
  struct Stopped {
    Counts counts;
    fs::path journal;
  };
  Stopped CrawlAndClose() {
    Start();
    CRefHolder<CSession> session = Crawl("download");
    EXPECT_TRUE(PumpUntil([&] { return m_server.Stalled() == 1; })) << "the transfer never opened";
    Stopped stopped;
    if (!session->m_pJournal) {
      ADD_FAILURE() << "the session keeps no journal";
      return stopped;
    }
    stopped.journal = session->m_pJournal->Path();
    stopped.counts = CountsOf(*session);
    EXPECT_TRUE(CloseAndEnd());
    // The journal was continued by no one else while this run's session still held it.
    session.Reset();
    return stopped;
  }

  // The only session the scheduler lists, once its row is there; null when there is none.
  static CRefHolder<CSession> ListedSession() {
    CRefHolder<CSession> found;
    PumpUntil([&] {
      CSessionManager::Guard lock(Doc().m_manager.m_cs);
      CSessionManager::SessionList sessions;
      Doc().m_manager.Snapshot(sessions);
      if (sessions.size() != 1) return false;
      found = CRefHolder<CSession>(sessions[0]);
      return Frame()->GetSessionView()->FindSessionRow(sessions[0]->m_nId) >= 0;
    });
    return found;
  }

  static size_t SessionCount() {
    CSessionManager::Guard lock(Doc().m_manager.m_cs);
    CSessionManager::SessionList sessions;
    Doc().m_manager.Snapshot(sessions);
    return sessions.size();
  }

  // Each file below folder by its relative path, with its bytes.
  static std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file())
        files[fs::relative(entry.path(), folder).generic_string()] = Sandbox::Read(entry.path());
    }
    return files;
  }

  static std::string Cell(CSession& session, int column) {
    CSessionView* list = Frame()->GetSessionView();
    return std::string(list->GetItemText(list->FindSessionRow(session.m_nId), column).utf8_str());
  }

  TestServer m_server;
};

TEST_F(ResumeTest, ASessionRunningAtCloseComesBackStoppedWithItsCountsAndResumeFinishesIt) {
  BoxAnswerer boxes(wxID_YES);
  const Stopped before = CrawlAndClose();
  ASSERT_FALSE(before.journal.empty());
  ASSERT_TRUE(fs::exists(before.journal));
  EXPECT_EQ(Sandbox::Read(ListPath()), before.journal.filename().string() + "\n");
  EXPECT_GT(before.counts.queued, size_t(before.counts.downloaded)) << "nothing was left to do";

  Start();
  EXPECT_FALSE(fs::exists(ListPath())) << "a list is read once";
  CRefHolder<CSession> session = ListedSession();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->m_nState.Get(), SessionClosed);
  EXPECT_EQ(CountsOf(*session), before.counts);
  const Counts& c = before.counts;
  EXPECT_EQ(Cell(*session, 1),
            std::to_string(c.downloaded + c.skipped + c.failed) + " / " + std::to_string(c.queued));
  EXPECT_EQ(Cell(*session, 3).rfind(InLanguage("Stopped", "Stoppet"), 0), 0u) << Cell(*session, 3);
  ASSERT_TRUE(Frame()->GetSessionView()->SelectSessionForTest(session->m_nId));
  EXPECT_TRUE(UpdateState(ID_EDIT_RESUME).first);

  m_server.ReleaseStalls();
  RunCommand(ID_EDIT_RESUME);
  EXPECT_FALSE(UpdateState(ID_EDIT_RESUME).first) << "resumed, yet still offered";
  ASSERT_TRUE(PumpUntil([&] { return session->m_nState.Get() == SessionClosed; },
                        std::chrono::seconds(30)));
  EXPECT_FALSE(CDoc::IsStopped(*session));
  EXPECT_EQ(Cell(*session, 3).rfind(InLanguage("Done", "Færdig"), 0), 0u) << Cell(*session, 3);

  // The same crawl never interrupted: the same counts and the same files, byte for byte.
  CRefHolder<CSession> whole = Crawl("reference");
  ASSERT_TRUE(
      PumpUntil([&] { return whole->m_nState.Get() == SessionClosed; }, std::chrono::seconds(30)));
  EXPECT_EQ(CountsOf(*session), CountsOf(*whole));
  EXPECT_EQ(CountsOf(*whole).failed, 0);
  EXPECT_EQ(size_t(CountsOf(*whole).downloaded), CountsOf(*whole).queued);
  const auto tree = Tree(m_sandbox.Path() / "reference");
  EXPECT_EQ(tree.size(), CountsOf(*whole).queued);
  EXPECT_EQ(Tree(m_sandbox.Path() / "download"), tree);
  EXPECT_EQ(boxes.Boxes().size(), 1u) << "only the question at the first close";
}

TEST_F(ResumeTest, DeletingAStoppedSessionDiscardsItsJournalAndNoLaterStartOffersIt) {
  BoxAnswerer boxes(wxID_YES);
  const Stopped before = CrawlAndClose();
  ASSERT_TRUE(fs::exists(before.journal));

  Start();
  CRefHolder<CSession> session = ListedSession();
  ASSERT_TRUE(session);
  ASSERT_TRUE(Frame()->GetSessionView()->SelectSessionForTest(session->m_nId));
  RunCommand(ID_EDIT_DELETE);
  EXPECT_TRUE(PumpUntil([] { return SessionCount() == 0; }));
  EXPECT_FALSE(fs::exists(before.journal));
  session.Reset();

  ASSERT_TRUE(CloseAndEnd());
  EXPECT_FALSE(fs::exists(ListPath()));
  Start();
  Settle();
  EXPECT_EQ(SessionCount(), 0u);
}

// The list is outside input: only the journals' own names lead to a file, each once, and a
// journal that cannot be opened again is told of in one box.
TEST_F(ResumeTest, AListLineThatIsNoJournalNameIsSkippedAndAMissingJournalToldOfOnce) {
  const std::string missing = "0123456789abcdef.ngj";
  const std::vector<std::string> refused = {
      "../../../etc/passwd", "not a journal", "0123456789ABCDEF.ngj",
      missing + "/../x",     "/" + missing,   std::string(5000, 'a'),
  };
  std::string list;
  for (const std::string& line : refused) list += line + "\n";
  list += "\n" + missing + "\r\n" + missing + "\n";
  std::filesystem::create_directories(ListPath().parent_path());
  std::ofstream(ListPath(), std::ios::binary) << list;

  BoxAnswerer boxes(wxID_OK);
  Start();
  Settle();
  EXPECT_FALSE(fs::exists(ListPath()));
  EXPECT_EQ(SessionCount(), 0u);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  const std::string& message = boxes.Boxes()[0].message;
  const size_t at = message.find(missing);
  EXPECT_NE(at, std::string::npos) << message;
  EXPECT_EQ(message.find(missing, at + 1), std::string::npos) << message;
  for (const char* word : {"passwd", "not a journal", "ABCDEF", "/../x", "aaaa"})
    EXPECT_EQ(message.find(word), std::string::npos) << word;
}

}  // namespace
