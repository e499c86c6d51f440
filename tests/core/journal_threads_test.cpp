// One journal writer shared by several threads: every record arrives whole and in the order its
// thread wrote it, and a failure is seen alike by every thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/journal.h"
#include "support/sandbox.h"

namespace {

class Collect : public JournalVisitor {
 public:
  void OnEntry(const JournalEntry& r) override { entries.push_back(r.id); }
  std::vector<uint32_t> entries;
};

TEST(JournalWriterThreads, RecordsFromFourThreadsArriveWholeInEachThreadsOrder) {
  Sandbox sandbox;
  const std::string path = (sandbox.Path() / "t.journal").string();
  std::string error;
  {
    auto writer = JournalWriter::Open(path, 0, error);
    ASSERT_TRUE(writer) << error;
    std::string begin;
    AppendJournalRecord(begin, JournalBegin{});
    writer->Write(begin);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
      threads.emplace_back([&writer, t] {
        for (uint32_t i = 0; i < 200; ++i) {
          std::string record;
          // Texts of different lengths, so that interleaved bytes could not pass as records.
          AppendJournalRecord(record, JournalEntry{t * 1000 + i, 0, 0, false, 0,
                                                   std::string(1 + (i * 37 + t) % 300, 'u')});
          writer->Write(record);
          if (i % 50 == 0) {
            EXPECT_TRUE(writer->Sync());
          }
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(writer->Failed()) << writer->Error();
  }
  Collect collect;
  const JournalReadResult result = ReadJournalFile(path, collect);
  EXPECT_TRUE(result.ok);
  EXPECT_FALSE(result.tornTail) << result.error;
  ASSERT_EQ(collect.entries.size(), 800u);
  std::vector<uint32_t> next(4, 0);
  for (const uint32_t id : collect.entries) {
    const uint32_t t = id / 1000;
    ASSERT_LT(t, 4u);
    EXPECT_EQ(id % 1000, next[t]++) << "thread " << t;
  }
}

#ifdef __linux__
TEST(JournalWriterThreads, AFailureIsSeenByEveryThread) {
  std::string error;
  auto writer = JournalWriter::Open("/dev/full", 0, error);
  ASSERT_TRUE(writer) << error;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&writer] {
      std::string record;
      AppendJournalResumed(record, 1);
      for (int i = 0; i < 50; ++i) {
        writer->Write(record);
        if (writer->Failed()) {
          EXPECT_NE(writer->Error(), "");
        }
      }
      EXPECT_TRUE(writer->Failed());
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(writer->Sync());
}
#endif

}  // namespace
