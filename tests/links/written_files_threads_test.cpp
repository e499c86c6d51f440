// Many sessions' workers mapping entries of one name into one folder at the same moment: every
// entry gets a name of its own, as only the registry's lock can make sure.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "links/local_path.h"
#include "links/written_files.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

TEST(WrittenFilesThreads, SessionsMappingOneNameAtOnceGetDistinctNames) {
  constexpr int kSessions = 8;
  constexpr int kEntries = 40;
  Sandbox sandbox;
  CWrittenFiles files;
  std::vector<CRefHolder<CSession>> sessions;
  for (int s = 0; s < kSessions; ++s) {
    sessions.push_back(support::SessionBuilder(SessionTemporary)
                           .With([&](SessionSettings& settings) {
                             settings.DownloadPath = sandbox.Str();
                             settings.DuplicateAction = DuplicateOverwrite;
                           })
                           .Build());
  }
  // Claims stay held until every worker has mapped: none of the files is written meanwhile.
  std::vector<std::vector<std::unique_ptr<WrittenFileClaim>>> claims(kSessions);
  std::vector<std::vector<std::string>> names(kSessions);
  std::atomic<int> ready{0};
  std::vector<std::thread> workers;
  for (int s = 0; s < kSessions; ++s) {
    workers.emplace_back([&, s] {
      CSession& session = *sessions[s];
      ready.fetch_add(1);
      while (ready.load() < kSessions) std::this_thread::yield();
      for (int i = 0; i < kEntries; ++i) {
        CDownloadItem item;
        item.Init(session, "http://host/" + std::to_string(i) + "/pic.jpg", {}, true, 2);
        std::string folder;
        std::string path;
        claims[s].push_back(std::make_unique<WrittenFileClaim>());
        CSession::Guard lock(session.m_csSession);
        if (MakeLocalPath(item, session, folder, path, *claims[s].back(), files)) {
          names[s].push_back(path.substr(folder.size()));
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  std::set<std::string> distinct;
  for (const std::vector<std::string>& mapped : names) {
    EXPECT_EQ(mapped.size(), static_cast<size_t>(kEntries));
    distinct.insert(mapped.begin(), mapped.end());
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kSessions * kEntries));
  EXPECT_TRUE(distinct.count("pic.jpg"));
  EXPECT_TRUE(distinct.count("zpic.jpg"));
  EXPECT_TRUE(distinct.count("pic-" + std::to_string(kSessions * kEntries - 27) + ".jpg"));
  EXPECT_EQ(files.Size(), static_cast<size_t>(kSessions * kEntries));
}

}  // namespace
