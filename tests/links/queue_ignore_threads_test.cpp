// The Ignore commands on the interface's thread at the very moment the workers of other sessions
// reach the banner gate for the first time: the keyword lists are loaded once and whole, the
// built-ins first, whoever comes first. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "links/prefetch_filter.h"
#include "links/queue_ignore.h"
#include "settings/global_settings.h"
#include "settings/ini_file.h"
#include "settings/messages.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

class QueueIgnoreThreadsTest : public SandboxedTest {
 protected:
  ~QueueIgnoreThreadsTest() override { SetIniPath(std::string()); }
};

CRefHolder<CSession> MakeSession(GlobalSettings& global) {
  return support::SessionBuilder(SessionHtmlScan)
      .With([](SessionSettings& s) {
        s.PreventOutsideURL = false;
        s.PreventOutsideDomain = false;
        s.SkipBanners = true;
      })
      .Global(&global)
      .Url("http://host/index.html")
      .Start("host", "/")
      .Build();
}

TEST_F(QueueIgnoreThreadsTest, IgnoreRacesTheFirstLoadOfTheLists) {
  constexpr int kRounds = 20;
  constexpr int kWorkers = 3;
  constexpr int kEntries = 30;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    SetIniPath(m_sandbox.Write("Netgarner.ini", "[BannerProviders]\n1=sponsor\n").string());
    GlobalSettings global;
    CRefHolder<CSession> viewed = MakeSession(global);
    for (int k = 0; k < kEntries; ++k) {
      auto* item = new CDownloadItem();
      item->m_strUrl = "http://host/ad" + std::to_string(k) + ".gif";
      viewed->AppendItem(item);
    }
    std::latch start(kWorkers + 1);
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&] {
        CRefHolder<CSession> own = MakeSession(global);
        start.arrive_and_wait();
        for (int k = 0; k < kEntries; ++k) {
          CDownloadItem item;
          item.Init(*own, "http://host/thumbs/" + std::to_string(k) + ".jpg", "", true, 2);
          CSession::Guard lock(own->m_csSession);
          // A built-in keyword must hold from the first check on, whoever loaded the lists.
          if (CheckBeforeFetch(item, *own, "host", "/thumbs/" + std::to_string(k) + ".jpg")) {
            ++wrong;
          }
        }
      });
    }
    start.arrive_and_wait();
    size_t added = 0;
    for (size_t row = 0; row < static_cast<size_t>(kEntries); ++row) {
      added += IgnoreFileNames(*viewed, {row});
    }
    for (std::thread& t : workers) t.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(added, static_cast<size_t>(kEntries));
    const auto list = global.BannerKeywords.Get();
    ASSERT_EQ(list->size(), std::size(kBuiltInBannerKeywords) + 1 + kEntries);
    EXPECT_EQ(list->front(), kBuiltInBannerKeywords[0]);
    EXPECT_EQ(list->at(std::size(kBuiltInBannerKeywords)), "sponsor");
    EXPECT_EQ(list->back(), "/ad" + std::to_string(kEntries - 1) + ".gif");
  }
}

}  // namespace
