// The queue limit while the worker admits links and the user interface deletes entries: the
// queue never passes the limit and the notice is logged once. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/queue_commands.h"
#include "link_fixture.h"
#include "links/link_admission.h"
#include "settings/messages.h"
#include "support/sandbox.h"

namespace {

using QueueLimitThreadsTest = LinkTest;

TEST_F(QueueLimitThreadsTest, WorkerAdmitsWhileTheInterfaceDeletes) {
  constexpr size_t kLimit = 50;
  constexpr int kLinks = 4000;
  Session().m_nQueueLimit = kLimit;
  std::atomic<bool> done{false};
  std::atomic<int> admitted{0};
  std::atomic<size_t> largest{0};
  std::atomic<size_t> deleted{0};

  std::thread worker([&] {
    for (int i = 0; i < kLinks; ++i) {
      if (AddLink(m_page, Session(), "http://h/p" + std::to_string(i) + ".html", "")) ++admitted;
      // Half way, make sure the interface has had its turn.
      if (i == kLinks / 2) {
        EXPECT_TRUE(WaitFor([&] { return deleted.load() > 0; }));
      }
    }
    done = true;
  });
  while (!done.load()) {
    {
      CSession::Guard queue(Session().m_csQueue);
      const size_t size = Session().m_queue.size();
      if (size > largest.load()) largest = size;
    }
    deleted += DeleteEntries(Session(), {0, 3, 7}, QueueRows::Files);
    std::this_thread::yield();
  }
  worker.join();

  EXPECT_LE(largest.load(), kLimit);
  EXPECT_EQ(Queue().size() + deleted.load(), static_cast<size_t>(admitted.load()));
  EXPECT_GT(deleted.load(), 0u);

  // Whether the race met the limit or not, filling the queue now meets it, and it is said once.
  for (int i = 0; Queue().size() < kLimit; ++i) {
    ASSERT_TRUE(AddLink(m_page, Session(), "http://h/q" + std::to_string(i) + ".html", ""));
  }
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/last.html", ""));
  size_t notices = 0;
  for (const LogRecord& r : Session().LogSnapshot()) notices += r.stringId == IDS_QUEUE_LIMIT;
  EXPECT_EQ(notices, 1u);
}

}  // namespace
