// Kept partial bodies with other threads: the hidden file stands on disk while the body arrives,
// never under the final name; a stop of the session keeps it, a skip of the entry removes it;
// and with several connections the continued request is the one started ahead of its turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "crawl_fixture.h"
#include "partial_fixture.h"
#include "platform/file_write.h"
#include "platform/paths.h"

namespace fetch_test {
namespace {

class PartialBodyThreadsTest : public CrawlTest, public PartialServing {
 protected:
  ~PartialBodyThreadsTest() override {
    if (m_held) m_held->Stop();  // a worker still blocked (after a failed expectation) ends too
    if (m_entryWorker.joinable()) m_entryWorker.join();
  }

  // Runs the entry through the pipeline on a thread of its own.
  void StartEntry(CDownloadItem& item) {
    m_entryDone = false;
    m_entryWorker = std::thread([this, &item] {
      (void)RunProcess(item);
      m_entryDone = true;
    });
  }
  void JoinEntry() {
    ASSERT_TRUE(WaitFor([this] { return m_entryDone.load(); }, 30s));
    m_entryWorker.join();
  }

  RawResponder m_raw;
  std::unique_ptr<RawResponder> m_held;  // a released hold stays released: one per case
  std::thread m_entryWorker;
  std::atomic<bool> m_entryDone{false};
};

TEST_F(PartialBodyThreadsTest, TheKeptFileStandsUnderItsHiddenNameWhileTheBodyArrives) {
  const std::string etag = "ETag: \"v1\"\r\n";
  const size_t held = 2 * kMiB + kMiB / 2;
  enum class Then { Arrives, SessionStops, EntrySkipped };
  const struct {
    const char* name;
    Then then;
  } cases[] = {
      {"the rest arrives", Then::Arrives},
      {"the session stops", Then::SessionStops},
      {"the entry is skipped", Then::EntrySkipped},
  };
  uint32_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewSession(SessionHtmlScan);
    const std::string name = "held" + std::to_string(n) + ".bin";
    const std::string body = Movie(5 * kMiB, ++n);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n" + etag + "\r\n";
    m_held = std::make_unique<RawResponder>(
        std::vector<RawStep>{RawStep::Send(head + body.substr(0, held)), RawStep::Hold(),
                             RawStep::Send(body.substr(held)), RawStep::Close()});
    auto item = Item(m_held->Url("/v/" + name), true);
    StartEntry(*item);
    ASSERT_TRUE(WaitFor([&] { return item->m_nBytes.Get() == held; }, 30s));

    const std::filesystem::path final = m_sandbox.Path() / name;
    EXPECT_FALSE(std::filesystem::exists(final));
    const std::vector<std::string> hidden = PartialFilesIn(m_sandbox.Path());
    ASSERT_EQ(hidden.size(), 1u);
    long pid = 0;
    EXPECT_FALSE(IsTemporaryFileName(hidden[0], pid));
    const std::filesystem::path kept = m_sandbox.Path() / hidden[0];
    EXPECT_GE(std::filesystem::file_size(kept), kMiB);
    EXPECT_TRUE(body.compare(0, std::filesystem::file_size(kept), Sandbox::Read(kept)) == 0);

    if (c.then == Then::Arrives) {
      m_held->Release();
      JoinEntry();
      EXPECT_EQ(item->m_nState.Get(), ItemDone);
      EXPECT_TRUE(Sandbox::Read(final) == body);
      EXPECT_EQ(PartialFilesIn(m_sandbox.Path()), std::vector<std::string>{});
    } else {
      if (c.then == Then::SessionStops) Session().m_bStop = true;
      {
        bool aborted = false;
        CSession::Guard lock(Session().m_csSession);
        Session().AbortCurrentItem(aborted);
      }
      JoinEntry();
      // Ended as it would be without a kept body: by the stop or the skip.
      const ItemState state = item->m_nState.Get();
      EXPECT_TRUE(state == ItemFailed || state == ItemSkipped) << state;
      EXPECT_FALSE(std::filesystem::exists(final));
      if (c.then == Then::SessionStops) {
        // Everything that arrived is in it, to be continued.
        ASSERT_TRUE(item->m_pPartial);
        EXPECT_TRUE(Sandbox::Read(kept) == body.substr(0, held));
        DropPartial(*item, Session());
      } else {
        EXPECT_FALSE(item->m_pPartial);
        EXPECT_FALSE(std::filesystem::exists(kept));
      }
      m_held->Release();
    }
    // Only the first case's file stays: nothing else of any case is left behind.
    EXPECT_EQ(m_sandbox.Files(), std::vector<std::string>{"held0.bin"});
  }
}

// With four connections the retries of two broken pictures are taken together, the second
// one's request started ahead while the first is continued: that request is the range request,
// taken over at its turn, not a plain one dropped for a second request sent at the turn.
TEST_F(PartialBodyThreadsTest, WithFourConnectionsTheContinuedRequestIsTheAdoptedOne) {
  const std::vector<std::string> names = {"a.jpg", "b.jpg"};
  std::vector<std::string> bodies;
  for (const std::string& name : names) {
    bodies.push_back(Movie(5 * kMiB, static_cast<uint32_t>(bodies.size() + 31)));
    auto asked = std::make_shared<std::atomic<int>>(0);
    m_server.Route("/s/" + name, [asked, body = bodies.back()](const RecordedRequest& request) {
      const HeaderList etag = {{"ETag", "\"v1\""}};
      Reply reply{request.HasHeader("Range") ? 206 : 200, etag, body};
      // The server library cuts the asked range out of the whole body itself.
      if (++*asked == 1) reply.dropAfter = 3 * kMiB;
      return reply;
    });
  }
  m_server.Route("/s/index.html",
                 Reply::Text("<html><body><img src=\"a.jpg\"><img src=\"b.jpg\"></body></html>"));
  NewHtmlScan("/s/index.html");
  Settings().Connections = 4;
  Settings().DownloadRetries = 3;
  CrawlHere();
  const std::vector<std::string> files = m_sandbox.Files();
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::vector<RecordedRequest> requests = m_server.RequestsFor("/s/" + names[i]);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].HasHeader("Range"));
    EXPECT_EQ(requests[1].Header("Range"), "bytes=3145728-");
    EXPECT_EQ(requests[1].Header("If-Range"), "\"v1\"");
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const std::string& f) { return f.ends_with(names[i]); });
    ASSERT_NE(file, files.end());
    EXPECT_TRUE(Sandbox::Read(m_sandbox.Path() / *file) == bodies[i]);
    const std::string url = Url("/s/" + names[i]);
    std::vector<int32_t> outcomes;
    for (const Line& line : Log()) {
      if (line.argument == url) outcomes.push_back(line.id);
    }
    EXPECT_EQ(outcomes,
              (std::vector<int32_t>{IDS_INCOMPLETE, IDS_CONTINUING, IDS_FILE_DOWNLOADED}));
  }
  EXPECT_EQ(files.size(), 3u);  // the page and the two pictures: nothing hidden stays
}

}  // namespace
}  // namespace fetch_test
