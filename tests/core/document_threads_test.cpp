// The scheduler driven the way the front ends drive it: through the document's OnTick, with real
// worker threads over a fake pipeline and a sink that records every frame message.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/document.h"
#include "core/frame_sink.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "core/states.h"
#include "platform/profile_store.h"
#include "settings/messages.h"
#include "worker_fakes.h"

namespace {

using namespace worker_test;
using SessionList = CSessionManager::SessionList;

// Runs a real document over the fake pipeline. Worker threads are real, but the scheduler moves
// only when a test calls OnTick, so the lists can be checked between ticks.
class DocumentTickTest : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    m_doc = std::make_unique<CDocCore>(m_profile, m_pipeline);
  }
  void TearDown() override {
    m_doc.reset();  // joins every worker before the fakes go
    m_held.clear();
    WorkerTest::TearDown();
  }

  GlobalSettings& Globals() { return m_doc->m_globals; }
  CSessionManager& Manager() { return m_doc->m_manager; }

  // A session with the given entries, handed to the scheduler the way the document does it;
  // the test keeps a reference of its own.
  CSession* Submit(const std::vector<std::string>& urls) {
    CSession* s = MakeSession(Globals(), urls);
    // The held reference keeps the returned raw pointer usable after the scheduler has dropped the
    // session; several tests read the log and states of a session that is no longer listed.
    m_held.push_back(CRefHolder<CSession>::Adopt(s));
    m_doc->SubmitSession(*s);
    return s;
  }
  template <typename Pred>
  bool TickUntil(Pred pred) {
    // Ticks before each look at the predicate, so a condition that a tick brings about is seen in
    // the same round.
    return WaitFor([&] {
      m_doc->OnTick();
      return pred();
    });
  }
  // The copy is made while the manager's lock is held and compared after it is released, so a test
  // never walks the live list.
  SessionList Running() const {
    CSessionManager::Guard lock(m_doc->m_manager.m_cs);
    return m_doc->m_manager.m_running;
  }
  SessionList Waiting() const {
    CSessionManager::Guard lock(m_doc->m_manager.m_cs);
    return m_doc->m_manager.m_waiting;
  }
  SessionList Finished() const {
    CSessionManager::Guard lock(m_doc->m_manager.m_cs);
    return m_doc->m_manager.m_finished;
  }
  // Looks the session up by its id, so s itself must still be alive; the reference in m_held sees
  // to that.
  bool IsListed(const CSession* s) const {
    CSessionManager::Guard lock(m_doc->m_manager.m_cs);
    return m_doc->m_manager.Find(s->m_nId) != nullptr;
  }
  // Finishes a blocking entry and waits for its session to close.
  void FinishAndClose(const std::string& url, const CSession* s) {
    // Finish comes only after the pipeline has entered the entry, and the wait for SessionClosed
    // makes the next tick certain to find a session it can sweep.
    ASSERT_TRUE(m_pipeline.WaitEntered(url));
    m_pipeline.Finish(url);
    ASSERT_TRUE(WaitFor([&] { return s->m_nState == SessionClosed; }));
  }

  MemoryProfileStore m_profile;
  std::unique_ptr<CDocCore> m_doc;
  std::vector<CRefHolder<CSession>> m_held;
};

TEST_F(DocumentTickTest, ThreadLimitOneRunsThreeSessionsInTurnAndQuitsAfterTheLast) {
  Globals().Threads = 1;
  Globals().QuitWhenDone = true;
  CSession* a = Submit({"http://h/a/block"});
  CSession* b = Submit({"http://h/b/block"});
  CSession* c = Submit({"http://h/c/block"});

  EXPECT_TRUE(m_doc->OnTick());
  EXPECT_EQ(Running(), SessionList{a});
  EXPECT_EQ(Waiting(), (SessionList{b, c}));
  EXPECT_GE(m_sink.Count(WM_APP_RELOADLOG), 1u);

  FinishAndClose("http://h/a/block", a);
  EXPECT_TRUE(m_doc->OnTick()) << "one tick sweeps the first and admits the second";
  EXPECT_EQ(Finished(), SessionList{a});
  EXPECT_EQ(Running(), SessionList{b});
  EXPECT_EQ(Waiting(), SessionList{c});

  FinishAndClose("http://h/b/block", b);
  m_doc->OnTick();
  EXPECT_EQ(Running(), SessionList{c});
  EXPECT_EQ(m_sink.Count(WM_CLOSE), 0u) << "a session has always been running";

  FinishAndClose("http://h/c/block", c);
  m_doc->OnTick();
  // Each finished session goes to the head of the list: {a} after the first sweep, {c, b, a} after
  // the third.
  EXPECT_EQ(Finished(), (SessionList{c, b, a}));
  EXPECT_EQ(m_sink.Count(WM_CLOSE), 1u);
  EXPECT_EQ(m_pipeline.Urls(),
            (std::vector<std::string>{"http://h/a/block", "http://h/b/block", "http://h/c/block"}));
}

TEST_F(DocumentTickTest, LoweringThreadsStopsNothingAndAdmitsOnlyBelowTheNewLimit) {
  Globals().Threads = 2;
  CSession* a = Submit({"http://h/a/block"});
  CSession* b = Submit({"http://h/b/block"});
  CSession* c = Submit({"http://h/c/ok"});
  // Both must be running before the limit drops, or the test would not show that a running session
  // survives it.
  ASSERT_TRUE(TickUntil([&] { return Running().size() == 2; }));

  Globals().Threads = 1;
  // The tick carries the changed setting over to the manager's m_nMaxRunning.
  m_doc->OnTick();
  EXPECT_EQ(Manager().m_nMaxRunning, 1);
  EXPECT_EQ(Running(), (SessionList{a, b}));
  EXPECT_FALSE(a->m_bStop || b->m_bStop);

  FinishAndClose("http://h/a/block", a);
  m_doc->OnTick();
  EXPECT_EQ(Running(), SessionList{b}) << "one runs: not below the limit of one";
  EXPECT_EQ(Waiting(), SessionList{c});

  FinishAndClose("http://h/b/block", b);
  // With b swept, zero sessions run against a limit of one, so c is admitted. Its entry ends
  // without help, so only its leaving the waiting list is certain here.
  m_doc->OnTick();
  EXPECT_EQ(Waiting(), SessionList{});
  EXPECT_TRUE(TickUntil([&] { return Finished().size() == 3; }));
}

class DocumentDeleteWhenDoneTest : public DocumentTickTest,
                                   public ::testing::WithParamInterface<bool> {};

TEST_P(DocumentDeleteWhenDoneTest, FinishedSessionGoesAtOnceOrStaysUntilDeleted) {
  Globals().Threads = 1;
  Globals().DeleteThreadWhenDone = GetParam();
  CSession* s = Submit({"http://h/a/block"});
  m_doc->OnTick();
  FinishAndClose("http://h/a/block", s);
  EXPECT_TRUE(m_doc->OnTick());

  if (GetParam()) {
    EXPECT_FALSE(IsListed(s)) << "removed in the tick that swept it";
  } else {
    // One more tick shows that the session stays because of the setting and not because its
    // removal is a tick late.
    m_doc->OnTick();
    EXPECT_TRUE(IsListed(s));
    EXPECT_EQ(s->m_nState, SessionClosed);
    s->m_bStop = true;  // the session list's Delete
    EXPECT_TRUE(m_doc->OnTick());
    EXPECT_FALSE(IsListed(s));
  }
  // The log is the same on both paths: deleting a closed session adds no line to it.
  EXPECT_EQ(LogIds(*s),
            (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_FILE_DOWNLOADED, IDS_SESSION_CLOSED}));
}

INSTANTIATE_TEST_SUITE_P(Flag, DocumentDeleteWhenDoneTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(DocumentTickTest, StoppedWaitingSessionNeverStartsAndStoppedRunningOneIsAborted) {
  Globals().Threads = 1;
  // The second entry is there to be left over: after the abort it must still be waiting and its
  // URL unseen by the pipeline.
  CSession* running = Submit({"http://h/a/block", "http://h/a/next/ok"});
  CSession* waiting = Submit({"http://h/b/ok"});
  m_doc->OnTick();
  // The stop has to arrive during the first download. Set any earlier, it could end the session
  // before the entry starts and the log would differ.
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/a/block"));

  waiting->m_bStop = true;
  EXPECT_TRUE(m_doc->OnTick());
  EXPECT_FALSE(IsListed(waiting));
  EXPECT_TRUE(LogIds(*waiting).empty());

  running->m_bStop = true;
  // Takes as many ticks as needed, since the worker first has to notice the flag and close the
  // session before a tick can remove it.
  EXPECT_TRUE(TickUntil([&] { return !IsListed(running); }));
  EXPECT_EQ(LogIds(*running), (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_DOWNLOAD_INTERRUPTED,
                                                    IDS_SESSION_INTERRUPTED, IDS_SESSION_CLOSED}));
  EXPECT_EQ(ItemStates(*running), (std::vector<ItemState>{ItemFailed, ItemWaiting}));
  EXPECT_EQ(m_pipeline.Urls(), std::vector<std::string>{"http://h/a/block"});
  EXPECT_EQ(Manager().m_nRunning, 0);
}

TEST_F(DocumentTickTest, StopAllAndWaitReturnsAtOnceWhenNothingRuns) {
  Globals().Threads = 1;
  CSession* done = Submit({"http://h/a/ok"});
  ASSERT_TRUE(TickUntil([&] { return Finished().size() == 1; }));
  // A limit of zero admits nothing, which keeps the second session waiting while no session runs.
  Globals().Threads = 0;
  CSession* waiting = Submit({"http://h/b/ok"});
  m_doc->OnTick();
  // Joins the worker of the finished session first, so that a sleep counted after the next line
  // can come only from StopAllAndWait.
  Manager().JoinAll();

  const int sleeps = m_clock.Sleeps();
  Manager().StopAllAndWait();
  EXPECT_EQ(m_clock.Sleeps(), sleeps) << "no wait at all";
  // Only running sessions are stopped: the waiting one keeps its state and its stop flag stays
  // clear.
  EXPECT_EQ(waiting->m_nState, SessionWaiting);
  EXPECT_FALSE(waiting->m_bStop);
  EXPECT_TRUE(IsListed(done));
}

}  // namespace
