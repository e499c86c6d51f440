// The pages write into a running session and into the application's settings while workers read
// them: every write goes through the fields' own safe setters, so a reader sees the old value or
// the new one, whole.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "links/link_admission.h"
#include "links/prefetch_filter.h"
#include "settings/global_settings.h"
#include "sheets/filter_rules.h"
#include "sheets/preference_rules.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

TEST(PageWritesThreads, PropertiesOkWritesFiltersWhileAWorkerAdmitsLinks) {
  GlobalSettings globals;
  LoadKeywordLists(globals);
  CRefHolder<CSession> session = support::SessionBuilder(SessionHtmlScan)
                                     .With([](SessionSettings& s) {
                                       s.DownloadLevel = 5;
                                       s.PreventRepeating = false;
                                       s.PreventOutsideDomain = false;
                                       s.PreventOutsideURL = false;
                                       s.FileExtensions = "jpg";
                                       s.UseExcludeFilter = true;
                                       s.ExcludeFilter = "*nothing*";
                                     })
                                     .Global(&globals)
                                     .Build();
  CDownloadItem page;
  page.Init(*session, "http://h/index.html", std::string(), false, 1);
  // An entry at level 2 meets the exclude filter before it is fetched.
  CDownloadItem deep;
  deep.Init(*session, "http://h/a/skip.jpg", std::string(), true, 2);

  std::atomic<bool> done{false};
  std::atomic<int> offered{0}, admittedJpg{0}, admittedPng{0}, excluded{0};
  std::thread worker([&] {
    for (int i = 0; !done.load() || i < 200; ++i) {
      const bool jpg = i % 2 == 0;
      const std::string url = "http://h/f" + std::to_string(i) + (jpg ? ".jpg" : ".png");
      if (AddLink(page, *session, url, "")) ++(jpg ? admittedJpg : admittedPng);
      CSession::Guard lock(session->m_csSession);
      if (!CheckBeforeFetch(deep, *session, "h", "/a/skip.jpg")) ++excluded;
      ++offered;
    }
  });

  // The user interface's OKs: the extensions and the exclude filter switch between two values.
  ASSERT_TRUE(WaitFor([&] { return offered.load() > 0; }));
  FilterValues values = ReadFilterValues(*session);
  for (int i = 0; i < 400; ++i) {
    values.fileExtensions = i % 2 == 0 ? "png;jpg" : "jpg";
    values.excludeFilter = i % 2 == 0 ? "*skip*" : "*nothing*";
    WriteFilterValues(*session, values);
  }
  // The last OK leaves png wanted and the entry excluded; the worker then sees both.
  values.fileExtensions = "png";
  values.excludeFilter = "*skip*";
  WriteFilterValues(*session, values);
  const int before = offered.load();
  ASSERT_TRUE(WaitFor([&] { return offered.load() > before + 10; }));
  const int pngBefore = admittedPng.load();
  const int excludedBefore = excluded.load();
  const int offeredBefore = offered.load();
  ASSERT_TRUE(WaitFor([&] { return offered.load() > offeredBefore + 10; }));
  done = true;
  worker.join();

  EXPECT_GT(admittedPng.load(), pngBefore);
  EXPECT_GT(excluded.load(), excludedBefore);
  EXPECT_EQ(session->m_settings.FileExtensions.Get(), "png");
  EXPECT_EQ(session->m_settings.ExcludeFilter.Get(), "*skip*");
}

TEST(PageWritesThreads, PreferencesOkWritesTheAgentWhileAWorkerReadsIt) {
  GlobalSettings globals;
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread worker([&] {
    while (!done.load()) {
      // As a worker does when it opens its internet session.
      const std::string agent = globals.AgentName.Get();
      if (agent != kOwnAgentName && agent != BrowserAgentString) ++torn;
      ++reads;
    }
  });
  ASSERT_TRUE(WaitFor([&] { return reads.load() > 0; }));
  PrefValues values = ReadPrefValues(globals);
  for (int i = 0; i < 2000; ++i) {
    values.agentChoice = i % 2 == 0 ? AgentBrowser : AgentOwn;
    values.threads = 1 + i % 16;
    WritePrefValues(globals, values);
  }
  const int before = reads.load();
  ASSERT_TRUE(WaitFor([&] { return reads.load() > before; }));
  done = true;
  worker.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(globals.AgentName.Get(), kOwnAgentName);
  EXPECT_EQ(globals.Threads.Get(), 16);
}

}  // namespace
