#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "link_fixture.h"
#include "links/link_admission.h"
#include "support/sandbox.h"

namespace {

using AdmissionThreadsTest = LinkTest;

// Another thread that takes the queue lock and then the known-URL lock, in the session's order,
// must always find the queue and the known-URL set changed together.
TEST_F(AdmissionThreadsTest, QueueAndKnownUrlsChangeTogether) {
  constexpr int kLinks = 5000;
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  std::atomic<int> looks{0};
  std::thread reader([&] {
    while (!done.load()) {
      CSession::Guard queue(Session().m_csQueue);
      CSession::Guard known(Session().m_csKnown);
      if (Session().m_queue.size() != Session().KnownUrlCount()) ++mismatches;
      ++looks;
    }
  });
  std::thread worker([&] {
    for (int i = 0; i < kLinks; ++i) {
      AddLink(m_page, Session(), "http://h/p" + std::to_string(i) + ".html", "");
      // Repeats are looked up while the reader holds the locks too.
      AddLink(m_page, Session(), "http://h/p" + std::to_string(i / 2) + ".html", "");
    }
  });
  worker.join();
  EXPECT_TRUE(WaitFor([&] { return looks.load() > 0; }));
  done = true;
  reader.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(Queue().size(), static_cast<size_t>(kLinks));
  EXPECT_EQ(Session().KnownUrlCount(), static_cast<size_t>(kLinks));
}

}  // namespace
