// Two sessions downloading into one folder at once, each on its own worker, with pictures of the
// same name from two places: the second session to map the name never replaces the first one's
// file, whichever body arrives first. Both bodies are held at the server until both sessions have
// mapped their entries, the moment the two used to pick one free name.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/session_thread.h"
#include "crawl_fixture.h"
#include "support/session_builder.h"

namespace fetch_test {
namespace {

struct SharedFolderCase {
  const char* name;
  int32_t action;
  const char* second;  // the name the second session's picture gets; "" when it is refused
};

void PrintTo(const SharedFolderCase& c, std::ostream* os) { *os << c.name; }

class SharedFolderTest : public FetchFixture,
                         public ::testing::WithParamInterface<SharedFolderCase> {
 protected:
  SharedFolderTest() : m_pipeline(SafetyTimeouts()) {}
  ~SharedFolderTest() override {
    m_server.Stop();
    for (std::thread& worker : m_workers) {
      if (worker.joinable()) worker.join();
    }
  }

  // A session whose start URL is the picture itself (kept as it is not HTML), run on a worker.
  CSession& StartSession(const std::string& path) {
    auto session = support::SessionBuilder(SessionHtmlScan)
                       .With([&](SessionSettings& s) {
                         s.DownloadPath = m_sandbox.Str();
                         s.DuplicateAction = GetParam().action;
                       })
                       .Global(&m_global)
                       .Url(m_server.Url(path))
                       .Build();
    EXPECT_TRUE(session->BuildQueue());
    CSession* raw = session.Get();
    m_sessions.push_back(std::move(session));
    m_done.push_back(std::make_unique<std::atomic<bool>>(false));
    std::atomic<bool>* done = m_done.back().get();
    m_workers.emplace_back([this, raw, done] {
      SessionThreadProc(raw, m_pipeline);
      *done = true;
    });
    return *raw;
  }

  static std::vector<Line> LogOf(const CSession& session) {
    std::vector<Line> lines;
    for (const LogRecord& record : session.LogSnapshot()) {
      lines.push_back({record.kind, record.stringId, record.argument});
    }
    return lines;
  }

  HttpItemPipeline m_pipeline;
  std::vector<CRefHolder<CSession>> m_sessions;
  std::vector<std::unique_ptr<std::atomic<bool>>> m_done;
  std::vector<std::thread> m_workers;
};

TEST_P(SharedFolderTest, TheSecondSessionNeverReplacesTheFirstOnesFile) {
  const SharedFolderCase& c = GetParam();
  // One body past the size written unnamed first, one below it.
  const std::string first = ImageBytes(3 << 20);
  std::string second = ImageBytes(300 << 10);
  second.replace(100, 6, "second");
  m_server.Route("/a/pic.jpg", Reply{.body = first, .stallAfter = 4096});
  m_server.Route("/b/pic.jpg", Reply{.body = second, .stallAfter = 4096});

  CSession& one = StartSession("/a/pic.jpg");
  ASSERT_TRUE(WaitFor([&] { return m_server.Stalled() == 1; }));
  CSession& two = StartSession("/b/pic.jpg");
  ASSERT_TRUE(WaitFor([&] { return m_server.Stalled() == 2 || *m_done[1]; }));
  m_server.ReleaseStalls();
  for (std::thread& worker : m_workers) worker.join();

  const std::string url1 = m_server.Url("/a/pic.jpg");
  const std::string url2 = m_server.Url("/b/pic.jpg");
  EXPECT_EQ(LogOf(one), (std::vector<Line>{{LogInfo, IDS_SESSION_STARTED, ""},
                                           {LogInfo, IDS_FILE_DOWNLOADED, url1},
                                           {LogInfo, IDS_SESSION_CLOSED, ""}}));
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "pic.jpg"), first);
  const std::string secondName = c.second;
  if (secondName.empty()) {
    EXPECT_EQ(LogOf(two), (std::vector<Line>{{LogInfo, IDS_SESSION_STARTED, ""},
                                             {LogWarning, IDS_NAME_CLASH, url2},
                                             {LogInfo, IDS_SESSION_CLOSED, ""}}));
    EXPECT_EQ(m_sandbox.Files(), std::vector<std::string>{"pic.jpg"});
  } else {
    EXPECT_EQ(LogOf(two), (std::vector<Line>{{LogInfo, IDS_SESSION_STARTED, ""},
                                             {LogInfo, IDS_FILE_DOWNLOADED, url2},
                                             {LogInfo, IDS_SESSION_CLOSED, ""}}));
    EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / secondName), second);
    EXPECT_EQ(m_sandbox.Files(), (std::vector<std::string>{secondName, "pic.jpg"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    DuplicateActions, SharedFolderTest,
    ::testing::Values(SharedFolderCase{"Overwrite", DuplicateOverwrite, "apic.jpg"},
                      SharedFolderCase{"Rename", DuplicateRename, "apic.jpg"},
                      // A file's name that is taken refuses the entry, as a file on disk does.
                      SharedFolderCase{"Ignore", DuplicateIgnore, ""}),
    [](const ::testing::TestParamInfo<SharedFolderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace fetch_test
