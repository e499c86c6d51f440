// The whole fault matrix at once: every row's session on a worker thread of its own, side by
// side as the scheduler runs sessions, all counting into one application's totals. Each row must
// end exactly as it does alone. Rows that need a mount namespace run only row by row.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "fault_matrix.h"

namespace fetch_test {
namespace {

TEST(FaultMatrixThreads, EveryRowAtOnceEachOnItsOwnWorker) {
  Sandbox sandbox;
  GlobalSettings global;
  std::vector<std::unique_ptr<FaultRun>> runs;
  int32_t downloads = 0;  // the good entries, and the faulty ones that were saved
  for (const FaultRow& row : FaultRows()) {
    if (row.needs != Needs::Nothing) continue;
    const std::filesystem::path root = sandbox.Path() / row.name;
    runs.push_back(std::make_unique<FaultRun>(row, root, root / "download", global));
    ASSERT_NO_THROW(runs.back()->Prepare()) << row.name;
    downloads += 1;
    for (const Logged& line : row.log) downloads += line.id == IDS_FILE_DOWNLOADED ? 1 : 0;
  }

  std::atomic<size_t> finished{0};
  std::vector<std::thread> workers;
  for (const auto& run : runs) {
    workers.emplace_back([&run, &finished] {
      run->Run();
      ++finished;
    });
  }
  // Every row ends by itself within its time-outs.
  EXPECT_TRUE(WaitFor([&] { return finished == runs.size(); }, 60s));
  for (std::thread& worker : workers) worker.join();

  for (const auto& run : runs) run->Check();
  EXPECT_EQ(global.TotalFiles.Get(), downloads);
}

}  // namespace
}  // namespace fetch_test
