// The desktop frame's message queue under concurrent posts: one wake-up for a burst, and no
// post or wake-up lost while the frame takes batches as posts keep arriving.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/frame_message_queue.h"
#include "frame_message_recorder.h"
#include "support/sandbox.h"

namespace {

TEST(FrameMessageQueueThreads, BurstFromFourThreadsGivesOneWakeUpAndOneRefresh) {
  FrameMessageQueue queue;
  std::atomic<int> wakeUps{0};
  queue.Attach([&] { wakeUps.fetch_add(1); });
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&queue, t] {
      for (int i = 0; i < 25; ++i) {
        queue.Post({WM_APP_SESSIONCHANGED, static_cast<uintptr_t>(t * 100 + i), 0});
      }
    });
  }
  for (auto& p : posters) p.join();
  RecordingFrameHandler handler;
  DispatchFrameMessages(queue.Take(), handler);
  EXPECT_EQ(wakeUps.load(), 1);
  EXPECT_EQ(handler.calls, std::vector<std::string>{"sessions"});
}

TEST(FrameMessageQueueThreads, LosesNoPostAndNoWakeUpWhileBatchesAreTaken) {
  FrameMessageQueue queue;
  std::mutex mutex;
  std::condition_variable woken;
  int pendingWakeUps = 0;
  queue.Attach([&] {
    // Called under the queue's lock: it only signals, as the frame's queued event does.
    std::lock_guard<std::mutex> lock(mutex);
    ++pendingWakeUps;
    woken.notify_one();
  });
  constexpr int kThreads = 4;
  constexpr int kTicksEach = 2000;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&queue, t] {
      for (int i = 0; i < kTicksEach; ++i) {
        queue.Post({WM_APP_TICKNOW, 0, 0});
        queue.Post({WM_APP_QUEUECHANGED, static_cast<uintptr_t>(t), 0});
      }
    });
  }
  // The frame's loop: wait for a wake-up, take, handle. A lost wake-up leaves ticks behind and
  // the wait below runs out.
  RecordingFrameHandler handler;
  handler.current = 2;
  int ticks = 0;
  int batches = 0;
  const bool done = WaitFor([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!woken.wait_for(lock, std::chrono::milliseconds(50), [&] { return pendingWakeUps > 0; })) {
      return ticks == kThreads * kTicksEach;
    }
    --pendingWakeUps;
    lock.unlock();
    const FrameMessageBatch batch = queue.Take();
    ticks += batch.ticks;
    ++batches;
    DispatchFrameMessages(batch, handler);
    return ticks == kThreads * kTicksEach;
  });
  for (auto& p : posters) p.join();
  EXPECT_TRUE(done) << ticks << " ticks arrived";
  // The last queue changes may still wait; they hold no tick.
  const FrameMessageBatch rest = queue.Take();
  EXPECT_EQ(rest.ticks, 0);
  ++batches;
  DispatchFrameMessages(rest, handler);
  EXPECT_EQ(handler.Count("tick"), kThreads * kTicksEach);
  // Queue changes of session 2 were coalesced per batch: at most one refresh each.
  EXPECT_GE(handler.Count("queue"), 1);
  EXPECT_LE(handler.Count("queue"), batches);
}

}  // namespace
