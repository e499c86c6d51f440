#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "links/prefetch_filter.h"
#include "settings/global_settings.h"
#include "settings/ini_file.h"
#include "settings/messages.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

// One worker's session on the shared application settings: an HTML Scan that skips banners and
// has no other rule on.
CRefHolder<CSession> MakeSession(GlobalSettings& global, bool preventOutsideDomain) {
  return support::SessionBuilder(SessionHtmlScan)
      .With([&](SessionSettings& s) {
        s.PreventOutsideURL = false;
        s.PreventOutsideDomain = preventOutsideDomain;
        s.SkipBanners = true;
      })
      .Global(&global)
      .Url("http://host/index.html")
      .Start("host", "/index.html")
      .Build();
}

// The gate on a fresh entry; its session lock held as the pipeline holds it.
ItemState Gate(CSession& session, const std::string& host, const std::string& object) {
  CDownloadItem item;
  item.Init(session, "http://" + host + object, "", true, 2);
  CSession::Guard lock(session.m_csSession);
  const StepResult gate = CheckBeforeFetch(item, session, host, object);
  if (!gate.Passed()) item.SetOutcome(session, gate.outcome());  // as the pipeline ends it
  return item.m_nState.Get();
}

class PrefetchThreadsTest : public SandboxedTest {
 protected:
  ~PrefetchThreadsTest() override { SetIniPath(std::string()); }
};

// Workers of several sessions read BannerKeywords while the user's Ignore commands append to
// it: every worker sees each keyword take effect and never lose it, and the built-in keywords
// hold throughout.
TEST_F(PrefetchThreadsTest, ReadersSeeTheListGrowWhileTheyMatch) {
  SetIniPath((m_sandbox.Path() / "absent.ini").string());
  GlobalSettings global;
  constexpr int kReaders = 4;
  constexpr int kAppended = 200;
  const std::string lastKeyword = "/ignored-" + std::to_string(kAppended - 1) + ".jpg";

  std::atomic<bool> stop{false};
  std::atomic<int> running{0};
  std::atomic<int> sawLast{0};
  std::atomic<int> faults{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      CRefHolder<CSession> session = MakeSession(global, false);
      running.fetch_add(1);
      bool skippedBefore = false;
      bool counted = false;
      while (!stop.load()) {
        if (Gate(*session, "host", "/top-banner.gif") != ItemSkipped) faults.fetch_add(1);
        if (Gate(*session, "host", "/gallery/photo.jpg") != ItemWaiting) faults.fetch_add(1);
        const bool skipped = Gate(*session, "host", lastKeyword) == ItemSkipped;
        if (skippedBefore && !skipped) faults.fetch_add(1);  // a keyword never goes away
        skippedBefore = skipped;
        if (skipped && !counted) {
          counted = true;
          sawLast.fetch_add(1);
        }
        std::this_thread::yield();
      }
    });
  }
  ASSERT_TRUE(WaitFor([&] { return running.load() == kReaders; }));

  std::thread appender([&] {
    LoadKeywordLists(global);  // what an Ignore command does before its first append
    for (int i = 0; i < kAppended; ++i) {
      global.BannerKeywords.Append("/ignored-" + std::to_string(i) + ".jpg");
      std::this_thread::yield();
    }
  });
  appender.join();
  EXPECT_TRUE(WaitFor([&] { return sawLast.load() == kReaders; }));
  stop = true;
  for (std::thread& reader : readers) reader.join();

  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(global.BannerKeywords.Size(), std::size(kBuiltInBannerKeywords) + kAppended);
}

// Workers of many sessions reach the gate at the same moment on an application that has not
// filled its lists yet: the lists are filled once, and no worker matches against a list that is
// only partly filled.
TEST_F(PrefetchThreadsTest, FirstUseLoadsTheListsOnce) {
  m_sandbox.Write("Netgarner.ini",
                  "[BannerProviders]\n1=prov1\n2=prov2\n3=prov3\n4=prov4\n5=prov5\n"
                  "[ImageProviders]\n1=pichost1\n2=pichost2\n3=pichost3\n");
  SetIniPath((m_sandbox.Path() / "Netgarner.ini").string());
  std::vector<std::string> banners(std::begin(kBuiltInBannerKeywords),
                                   std::end(kBuiltInBannerKeywords));
  for (int i = 1; i <= 5; ++i) banners.push_back("prov" + std::to_string(i));
  std::vector<std::string> hosts(std::begin(kBuiltInImageHosts), std::end(kBuiltInImageHosts));
  for (int i = 1; i <= 3; ++i) hosts.push_back("pichost" + std::to_string(i));

  constexpr int kRounds = 20;
  constexpr int kWorkers = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    GlobalSettings global;
    std::vector<CRefHolder<CSession>> sessions;
    for (int w = 0; w < kWorkers; ++w) sessions.push_back(MakeSession(global, true));
    std::vector<ItemState> results(kWorkers, ItemWaiting);
    std::latch start(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        start.arrive_and_wait();
        // Outside the domain but on the last ini image host, and named after the last ini
        // banner keyword: skipped as a banner only when both lists were complete.
        results[w] = Gate(*sessions[w], "cdn.pichost3.net", "/x/prov5.gif");
      });
    }
    for (std::thread& worker : workers) worker.join();
    for (int w = 0; w < kWorkers; ++w) {
      EXPECT_EQ(results[w], ItemSkipped) << "worker " << w;
      const auto log = sessions[w]->LogSnapshot();
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].stringId, IDS_IDENTIFIED_BANNER);
    }
    EXPECT_EQ(*global.BannerKeywords.Get(), banners);
    EXPECT_EQ(*global.ImageHostKeywords.Get(), hosts);
  }
}

}  // namespace
