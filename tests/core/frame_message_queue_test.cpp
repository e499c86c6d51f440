// The desktop frame's message queue on one thread: coalescing, the one wake-up, the handling
// order and the current-session rule of WM_APP_QUEUECHANGED.
#include "core/frame_message_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_message_recorder.h"

namespace {

class FrameMessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_queue.Attach([this] { ++m_wakeUps; });
  }
  void Dispatch() { DispatchFrameMessages(m_queue.Take(), m_handler); }

  FrameMessageQueue m_queue;
  int m_wakeUps = 0;
  RecordingFrameHandler m_handler;
};

TEST_F(FrameMessageQueueTest, HandlesABatchInTheFixedOrder) {
  m_handler.current = 5;
  // Posted in the opposite order on purpose.
  m_queue.RequestClose();
  m_queue.Post({WM_APP_UPDATELOG, 0, 0});
  m_queue.Post({WM_APP_QUEUECHANGED, 5, 0});
  m_queue.Post({WM_APP_RELOADLOG, 0, 0});
  m_queue.Post({WM_APP_SESSIONCHANGED, 5, 0});
  m_queue.Post({WM_APP_REBUILDSESSIONS, 0, 0});
  m_queue.Post({WM_APP_TICKNOW, 0, 0});
  Dispatch();
  EXPECT_EQ(m_handler.calls, (std::vector<std::string>{"tick", "rebuild", "sessions", "reload",
                                                       "queue", "updatelog", "close"}));
}

TEST_F(FrameMessageQueueTest, CoalescesFlagsButRunsEveryTickAndLogUpdate) {
  for (int i = 0; i < 3; ++i) m_queue.Post({WM_APP_TICKNOW, 0, 0});
  for (int i = 0; i < 2; ++i) m_queue.Post({WM_APP_UPDATELOG, 0, 0});
  for (int i = 0; i < 100; ++i) {
    m_queue.Post({WM_APP_SESSIONCHANGED, static_cast<uintptr_t>(i), 0});
    m_queue.Post({WM_APP_RELOADLOG, 0, 0});
    m_queue.Post({WM_APP_REBUILDSESSIONS, 0, 0});
  }
  Dispatch();
  EXPECT_EQ(m_handler.calls,
            (std::vector<std::string>{"tick", "tick", "tick", "rebuild", "sessions", "reload",
                                      "updatelog", "updatelog"}));
  EXPECT_EQ(m_wakeUps, 1);
}

TEST_F(FrameMessageQueueTest, QueueChangeRefreshesOnlyForTheCurrentSession) {
  struct Case {
    std::vector<uintptr_t> posted;
    int32_t current;
    int refreshes;
  } cases[] = {
      {{7}, 5, 0},        // another session's queue
      {{7, 5, 9}, 5, 1},  // one for the current session came with it
      {{5, 5, 5}, 5, 1},  // coalesced into one refresh
      {{5}, -1, 0},       // no session selected
      {{0}, -1, 0},
  };
  for (const Case& c : cases) {
    m_handler = RecordingFrameHandler{};
    m_handler.current = c.current;
    for (uintptr_t id : c.posted) m_queue.Post({WM_APP_QUEUECHANGED, id, 0});
    Dispatch();
    EXPECT_EQ(m_handler.Count("queue"), c.refreshes) << "current " << c.current;
  }
}

TEST_F(FrameMessageQueueTest, CurrentSessionIsReadWhenTheQueueChangeIsHandled) {
  // The session-list refresh selects session 8 (a new row is selected) before the queue
  // change is looked at.
  m_handler.current = 3;
  m_handler.onSessions = [this] { m_handler.current = 8; };
  m_queue.Post({WM_APP_SESSIONCHANGED, 0, 0});
  m_queue.Post({WM_APP_QUEUECHANGED, 8, 0});
  Dispatch();
  EXPECT_EQ(m_handler.Count("queue"), 1);
}

TEST_F(FrameMessageQueueTest, OneWakeUpUntilTakenAndANewOneForAPostDuringHandling) {
  m_queue.Post({WM_APP_SESSIONCHANGED, 0, 0});
  m_queue.Post({WM_APP_TICKNOW, 0, 0});
  EXPECT_EQ(m_wakeUps, 1);
  // The handler's own work posts again (a tick posts a session change): that wakes the frame
  // once more and waits for the next batch.
  m_handler.onTick = [this] { m_queue.Post({WM_APP_SESSIONCHANGED, 0, 0}); };
  Dispatch();
  EXPECT_EQ(m_wakeUps, 2);
  EXPECT_EQ(m_handler.Count("sessions"), 1);
  m_handler.onTick = nullptr;
  Dispatch();
  EXPECT_EQ(m_handler.Count("sessions"), 2);
  Dispatch();  // nothing pending: nothing handled
  EXPECT_EQ(m_handler.calls.size(), 3u);
}

TEST_F(FrameMessageQueueTest, PostsAfterDetachAreDropped) {
  m_queue.Post({WM_APP_TICKNOW, 0, 0});
  m_queue.Detach();
  m_queue.Post({WM_APP_TICKNOW, 0, 0});
  m_queue.RequestClose();
  EXPECT_EQ(m_wakeUps, 1);
  EXPECT_TRUE(m_queue.Take().Empty());
}

TEST_F(FrameMessageQueueTest, PostsBeforeAttachWakeTheFrameOnAttach) {
  FrameMessageQueue early;
  early.Post({WM_APP_RELOADLOG, 0, 0});
  int wakeUps = 0;
  early.Attach([&] { ++wakeUps; });
  EXPECT_EQ(wakeUps, 1);
  EXPECT_TRUE(early.Take().reloadLog);
}

TEST_F(FrameMessageQueueTest, OtherMessagesNeitherWakeNorCount) {
  m_queue.Post({0x1234, 0, 0});
  m_queue.Post({WM_APP + 7, 0, 0});
  EXPECT_EQ(m_wakeUps, 0);
  EXPECT_TRUE(m_queue.Take().Empty());
}

TEST_F(FrameMessageQueueTest, ServesAsTheInstalledSink) {
  SetFrameSink(&m_queue);
  PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
  PostToFrame(WM_CLOSE, 0, 0);  // the document's close as a message
  RequestFrameClose();
  SetFrameSink(nullptr);
  RequestFrameClose();  // no sink: dropped
  const FrameMessageBatch batch = m_queue.Take();
  EXPECT_TRUE(batch.sessionChanged);
  EXPECT_TRUE(batch.close);
  EXPECT_EQ(m_wakeUps, 1);
}

}  // namespace
