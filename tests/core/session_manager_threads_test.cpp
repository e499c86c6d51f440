// The scheduler with real worker threads over a fake pipeline, ticked the way the document's
// OnTick does it: the Threads preference copied in, then Tick.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/ref_counted.h"
#include "core/session.h"
#include "core/session_manager.h"
#include "worker_fakes.h"

namespace {

using namespace worker_test;

using SessionList = CSessionManager::SessionList;

// Drives a CSessionManager by hand: the tests add sessions, tick, and compare the waiting, running
// and finished lists after each step. A worker that fetches a "block" URL stays there until the
// test calls Finish or the session is stopped, so the test decides which tick first sees a closed
// session. The manager changes its lists on the test's thread, while the workers change session
// states and logs on their own. That is why the tests wait for a state before they tick and expect
// a move between lists.
struct Lists {
  SessionList waiting, running, finished;
};

class SessionManagerTest : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    MakeManager({});
  }
  void TearDown() override {
    m_manager.reset();  // joins every worker before the fakes go
    m_held.clear();
    WorkerTest::TearDown();
  }
  // Replaces the manager together with its lists and workers, so a test that needs its own starter
  // calls this before it adds a session.
  void MakeManager(CSessionManager::ThreadStarter starter) {
    m_manager = std::make_unique<CSessionManager>(m_pipeline, std::move(starter));
  }

  // A new session handed to the scheduler; the test keeps a reference of its own to look at it
  // after the scheduler has let it go.
  CSession* AddSession(const std::vector<std::string>& urls) {
    CSession* s = MakeSession(m_global, urls);
    m_held.emplace_back(s);
    m_manager->Add(s);
    return s;
  }
  // The limit is copied on each call, so a change to m_global.Threads has no effect before the
  // next OnTick. In these tests the result is true when the tick admitted, swept or removed a
  // session.
  bool OnTick() {
    m_manager->m_nMaxRunning = m_global.Threads.Get();
    return m_manager->Tick();
  }
  // Ticks before each look at the condition, so at least one tick runs and pred sees the lists as
  // that tick left them.
  template <typename Pred>
  bool TickUntil(Pred pred) {
    return WaitFor([&] {
      OnTick();
      return pred();
    });
  }
  // One lock covers the three copies, so they show the same moment and a session cannot be missed
  // between two lists.
  Lists Snapshot() const {
    CSessionManager::Guard lock(m_manager->m_cs);
    return {m_manager->m_waiting, m_manager->m_running, m_manager->m_finished};
  }
  bool IsListed(const CSession* s) const {
    CSessionManager::Guard lock(m_manager->m_cs);
    return m_manager->Find(s->m_nId) != nullptr;
  }
  // A running session reaches this state on its worker's thread, before a tick moves it to the
  // finished list. It turns false again once the session is removed, because the state is then
  // SessionRemoving.
  bool Closed(const CSession* s) const { return s->m_nState == SessionClosed; }

  std::unique_ptr<CSessionManager> m_manager;
  // Members are destroyed in reverse order, which would drop these references before the manager;
  // TearDown therefore resets the manager explicitly first.
  std::vector<CRefHolder<CSession>> m_held;
};

TEST_F(SessionManagerTest, AddPutsTheSessionInTheWaitingListAndAsksForATick) {
  // With a limit of zero no tick can admit the session, so it stays in the waiting list for the
  // checks.
  m_global.Threads = 0;
  CSession* s = AddSession({"http://h/a/ok"});
  EXPECT_EQ(s->m_nState, SessionWaiting);
  EXPECT_EQ(Snapshot().waiting, SessionList{s});
  EXPECT_EQ(m_sink.Count(WM_APP_TICKNOW), 2u);  // SetState's and Add's own
  EXPECT_EQ(m_sink.Messages().back(), (FrameMessage{WM_APP_TICKNOW, 0, 0}));
  EXPECT_FALSE(OnTick()) << "no place to run it";
  EXPECT_EQ(m_manager->m_nStarted, 0);
}

TEST_F(SessionManagerTest, ThreadLimitOneRunsThreeSessionsOneAfterAnotherInAddedOrder) {
  m_global.Threads = 1;
  CSession* a = AddSession({"http://h/a/block"});
  CSession* b = AddSession({"http://h/b/block"});
  CSession* c = AddSession({"http://h/c/block"});

  EXPECT_TRUE(OnTick());
  Lists l = Snapshot();
  EXPECT_EQ(l.running, SessionList{a});
  EXPECT_EQ(l.waiting, (SessionList{b, c}));
  EXPECT_EQ(m_manager->m_nRunning, 1);
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/a/block"));
  // The first session still holds the only place, so further ticks must leave the other two
  // waiting and the admission count at one.
  OnTick();
  OnTick();
  EXPECT_EQ(Snapshot().waiting, (SessionList{b, c}));
  EXPECT_EQ(b->m_nState, SessionWaiting);
  EXPECT_EQ(m_manager->m_nStarted, 1);

  // When the first closes, one tick sweeps it and admits the next.
  m_pipeline.Finish("http://h/a/block");
  // Waiting for the state before the tick makes the result certain: the sweep frees the place
  // first, and the admission in the same tick then finds it.
  ASSERT_TRUE(WaitFor([&] { return Closed(a); }));
  EXPECT_TRUE(OnTick());
  l = Snapshot();
  EXPECT_EQ(l.finished, SessionList{a});
  EXPECT_EQ(l.running, SessionList{b});
  EXPECT_EQ(l.waiting, SessionList{c});
  EXPECT_EQ(m_manager->m_nStarted, 2);
  EXPECT_EQ(m_manager->m_nRunning, 1);

  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/b/block"));
  m_pipeline.Finish("http://h/b/block");
  ASSERT_TRUE(WaitFor([&] { return Closed(b); }));
  OnTick();
  EXPECT_EQ(Snapshot().running, SessionList{c});
  // Nothing waits here for the worker to reach the URL, so the test needs a Finish that comes
  // early to count as well.
  m_pipeline.Finish("http://h/c/block");
  ASSERT_TRUE(TickUntil([&] { return Snapshot().finished.size() == 3; }));

  EXPECT_EQ(Snapshot().finished, (SessionList{c, b, a})) << "most recently swept first";
  EXPECT_EQ(m_pipeline.Urls(),
            (std::vector<std::string>{"http://h/a/block", "http://h/b/block", "http://h/c/block"}));
  EXPECT_EQ(m_manager->m_nRunning, 0);
  EXPECT_EQ(m_manager->m_nStarted, 3);
  EXPECT_FALSE(m_manager->IsAnyRunning());
}

TEST_F(SessionManagerTest, LoweringTheLimitStopsNothingAndAdmitsOnlyBelowIt) {
  m_global.Threads = 2;
  CSession* a = AddSession({"http://h/a/block"});
  CSession* b = AddSession({"http://h/b/block"});
  CSession* c = AddSession({"http://h/c/block"});
  // Two ticks, so that both places are filled even if one tick admits a single session.
  OnTick();
  OnTick();
  EXPECT_EQ(Snapshot().running, (SessionList{a, b}));
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/a/block"));
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/b/block"));

  // The running count now goes 2, 1, 0 against a limit of one. Only 0 is below 1, so the third
  // session has to wait until both of the others have been swept.
  m_global.Threads = 1;
  OnTick();
  OnTick();
  EXPECT_FALSE(a->m_bStop);
  EXPECT_FALSE(b->m_bStop);
  EXPECT_EQ(Snapshot().running, (SessionList{a, b}));
  EXPECT_EQ(Snapshot().waiting, SessionList{c});

  // Two running became one: not below the limit of one yet.
  m_pipeline.Finish("http://h/a/block");
  ASSERT_TRUE(WaitFor([&] { return Closed(a); }));
  OnTick();
  EXPECT_EQ(Snapshot().running, SessionList{b});
  EXPECT_EQ(Snapshot().waiting, SessionList{c});

  m_pipeline.Finish("http://h/b/block");
  ASSERT_TRUE(WaitFor([&] { return Closed(b); }));
  OnTick();
  EXPECT_EQ(Snapshot().running, SessionList{c});
  m_pipeline.Finish("http://h/c/block");
  EXPECT_TRUE(TickUntil([&] { return Snapshot().finished.size() == 3; }));
}

class DeleteWhenDoneTest : public SessionManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeleteWhenDoneTest, ClosedSessionIsRemovedAtOnceOrWhenDeleted) {
  const bool deleteWhenDone = GetParam();
  m_global.Threads = 1;
  m_global.DeleteThreadWhenDone = deleteWhenDone;
  int busy = 0;
  // Each switch to busy adds one and each switch back takes one away, so the zero expected below
  // means that they came in pairs.
  m_manager->SetBusyHook([&](bool on) { busy += on ? 1 : -1; });
  CSession* s = AddSession({"http://h/a/block"});
  OnTick();
  // Held until the test lets it finish, so that it closes between two ticks.
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/a/block"));
  m_pipeline.Finish("http://h/a/block");
  ASSERT_TRUE(WaitFor([&] { return Closed(s); }));
  // Sweeping, marking and removing all fit into this one tick when the preference is on; when it
  // is off, the tick ends with the session in the finished list.
  EXPECT_TRUE(OnTick());

  if (deleteWhenDone) {
    EXPECT_FALSE(IsListed(s)) << "gone in the tick that swept it";
    EXPECT_EQ(s->m_nState, SessionRemoving);
  } else {
    EXPECT_EQ(Snapshot().finished, SessionList{s});
    OnTick();
    EXPECT_EQ(s->m_nState, SessionClosed) << "stays listed until deleted";
    // On a session that has already closed, the stop flag has no work to interrupt and serves as
    // the request to remove it.
    s->m_bStop = true;  // the session list's Delete
    EXPECT_TRUE(OnTick());
    EXPECT_FALSE(IsListed(s));
  }
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(LogIds(*s),
            (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_FILE_DOWNLOADED, IDS_SESSION_CLOSED}));
  EXPECT_EQ(m_manager->m_nRunning, 0);
  EXPECT_EQ(m_manager->m_nStarted, 1) << "counts admissions, not sessions";
  // The worker may hold its own reference a moment longer than the session takes to read as
  // closed, so the count is certain only after the join.
  m_manager->JoinAll();
  EXPECT_EQ(s->RefCount(), 1) << "only the test's reference is left";
}

INSTANTIATE_TEST_SUITE_P(Flag, DeleteWhenDoneTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(SessionManagerTest, StoppedWaitingSessionIsRemovedWithoutAWorker) {
  int starts = 0;
  // Counts the threads really started, which shows apart from m_nStarted that a stopped session
  // never got a worker.
  MakeManager([&](std::function<void()> body) {
    ++starts;
    return std::thread(std::move(body));
  });
  m_global.Threads = 1;
  CSession* a = AddSession({"http://h/a/block"});
  CSession* b = AddSession({"http://h/b/ok"});
  OnTick();
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/a/block"));

  b->m_bStop = true;
  EXPECT_TRUE(OnTick());
  EXPECT_FALSE(IsListed(b));
  // An empty log shows that the session was not even admitted, since admission writes
  // IDS_SESSION_STARTED.
  EXPECT_TRUE(LogIds(*b).empty());
  EXPECT_FALSE(a->m_bStop);
  EXPECT_EQ(Snapshot().running, SessionList{a});

  // Also when a place is free in the very tick that sees the stop: it never starts.
  m_pipeline.Finish("http://h/a/block");
  ASSERT_TRUE(WaitFor([&] { return Closed(a); }));
  CSession* c = AddSession({"http://h/c/ok"});
  c->m_bStop = true;
  // This tick has both a free place and a stopped session in front of it. The stop has to be dealt
  // with before the admission, or the session would get a worker first.
  OnTick();
  EXPECT_FALSE(IsListed(c));
  EXPECT_TRUE(LogIds(*c).empty());
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(m_manager->m_nStarted, 1);
  EXPECT_EQ(m_pipeline.Urls(), std::vector<std::string>{"http://h/a/block"});
}

TEST_F(SessionManagerTest, StoppedRunningSessionIsAbortedUntilItClosesThenRemoved) {
  m_global.Threads = 1;
  CSession* a = AddSession({"http://h/a/block", "http://h/a/next/ok"});
  OnTick();
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/a/block"));
  // Finish is never called for this URL, so the fetch can end only through the stop. The session
  // stays listed until its worker has closed it, which may take several ticks.
  a->m_bStop = true;
  EXPECT_TRUE(TickUntil([&] { return !IsListed(a); }));

  EXPECT_EQ(LogIds(*a), (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_DOWNLOAD_INTERRUPTED,
                                              IDS_SESSION_INTERRUPTED, IDS_SESSION_CLOSED}));
  // The interrupted entry ends as failed, and the worker takes no further one, so the second is
  // still waiting.
  EXPECT_EQ(ItemStates(*a), (std::vector<ItemState>{ItemFailed, ItemWaiting}));
  EXPECT_EQ(m_manager->m_nRunning, 0);
  EXPECT_EQ(m_manager->m_nStarted, 1);
}

// The limit is changed between the additions so that each list ends up with one session: the first
// finishes under a limit of one, the second blocks in a place of its own, and the third is added
// with no tick to follow.
TEST_F(SessionManagerTest, SnapshotAndFindGoWaitingRunningFinished) {
  m_global.Threads = 1;
  CSession* a = AddSession({"http://h/a/ok"});
  OnTick();
  ASSERT_TRUE(TickUntil([&] { return Snapshot().finished.size() == 1; }));
  m_global.Threads = 2;
  CSession* b = AddSession({"http://h/b/block"});
  OnTick();
  m_global.Threads = 0;
  CSession* c = AddSession({"http://h/c/ok"});
  {
    // Snapshot and Find are called with the manager's lock held by the caller, as in the fixture's
    // own helpers.
    CSessionManager::Guard lock(m_manager->m_cs);
    // The list starts with a stray element to show that Snapshot replaces the contents and does
    // not append to them.
    SessionList all{nullptr};
    m_manager->Snapshot(all);
    EXPECT_EQ(all, (SessionList{c, b, a}));
    EXPECT_EQ(m_manager->Find(a->m_nId), a);
    EXPECT_EQ(m_manager->Find(b->m_nId), b);
    EXPECT_EQ(m_manager->Find(c->m_nId), c);
    EXPECT_EQ(m_manager->Find(c->m_nId + 1000), nullptr);
  }
  m_pipeline.Finish("http://h/b/block");
}

TEST_F(SessionManagerTest, StopAllAndWaitReturnsAtOnceWhenNothingRuns) {
  m_global.Threads = 1;
  CSession* done = AddSession({"http://h/a/ok"});
  OnTick();
  ASSERT_TRUE(TickUntil([&] { return Snapshot().finished.size() == 1; }));
  m_global.Threads = 0;
  CSession* waiting = AddSession({"http://h/b/ok"});
  // Joins the finished worker first, so that nothing at all is running when the stop is asked for.
  m_manager->JoinAll();

  // An unchanged count of sleeps on the fake clock shows that the call returned without a single
  // round of waiting.
  const int sleeps = m_clock.Sleeps();
  m_manager->StopAllAndWait();
  EXPECT_EQ(m_clock.Sleeps(), sleeps);
  EXPECT_FALSE(waiting->m_bStop);
  EXPECT_EQ(waiting->m_nState, SessionWaiting);
  EXPECT_FALSE(done->m_bStop);
  EXPECT_TRUE(IsListed(done));
}

TEST_F(SessionManagerTest, StopAllStopsRunningSessionsAndLeavesWaitingOnesWaiting) {
  m_global.Threads = 1;
  CSession* a = AddSession({"http://h/a/block"});
  CSession* b = AddSession({"http://h/b/ok"});
  OnTick();
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/a/block"));

  m_manager->StopAllAndWait();
  EXPECT_TRUE(a->m_bStop);
  EXPECT_FALSE(b->m_bStop);
  EXPECT_EQ(b->m_nState, SessionWaiting);
  // The stop waits for the sessions and JoinAll for their threads; the worker count and the
  // complete log are checked after both.
  m_manager->JoinAll();
  EXPECT_EQ(m_manager->WorkerCount(), 0u);
  EXPECT_EQ(a->m_nState, SessionClosed);
  EXPECT_EQ(LogIds(*a), (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_DOWNLOAD_INTERRUPTED,
                                              IDS_SESSION_INTERRUPTED, IDS_SESSION_CLOSED}));

  // The stopped session goes; the waiting one still runs afterwards.
  ASSERT_TRUE(TickUntil([&] { return !IsListed(a) && Closed(b); }));
  EXPECT_EQ(LogIds(*b),
            (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_FILE_DOWNLOADED, IDS_SESSION_CLOSED}));
}

// A worker that cannot be started must not keep a place: the session ends at once.
class FailingStartTest : public SessionManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FailingStartTest, SessionIsClosedAndTheNextOneStillRuns) {
  const bool throws = GetParam();
  int calls = 0;
  // Only the first start fails, in one of two ways: by throwing, or by returning a thread object
  // with no thread behind it. Both have to lead to the same result.
  MakeManager([&, throws](std::function<void()> body) {
    if (calls++ == 0) {
      if (throws)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread();
    }
    return std::thread(std::move(body));
  });
  m_global.Threads = 1;
  CSession* a = AddSession({"http://h/a/ok"});
  CSession* b = AddSession({"http://h/b/ok"});

  // The session passes from waiting to finished within this tick, and its failed start still
  // counts as an admission. The second session is not admitted until the next tick, so the running
  // list is empty here.
  EXPECT_TRUE(OnTick());
  Lists l = Snapshot();
  EXPECT_TRUE(l.running.empty());
  EXPECT_EQ(l.finished, SessionList{a});
  EXPECT_EQ(a->m_nState, SessionClosed);
  EXPECT_EQ(LogIds(*a), (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_SESSION_CLOSED}));
  EXPECT_EQ(m_manager->m_nRunning, 0);
  EXPECT_EQ(m_manager->m_nStarted, 1);
  EXPECT_EQ(m_manager->WorkerCount(), 0u);
  EXPECT_EQ(a->RefCount(), 2) << "the list's and the test's: no worker reference is left over";

  EXPECT_TRUE(OnTick());
  // The second session may have closed by now, but it stays in the running list until another tick
  // sweeps it.
  EXPECT_EQ(Snapshot().running, SessionList{b});
  ASSERT_TRUE(TickUntil([&] { return Snapshot().finished.size() == 2; }));
  EXPECT_EQ(Snapshot().finished.front(), b);
  EXPECT_EQ(m_pipeline.Urls(), std::vector<std::string>{"http://h/b/ok"});
  EXPECT_EQ(m_manager->m_nStarted, 2);
}

INSTANTIATE_TEST_SUITE_P(Kind, FailingStartTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Throws" : "NotJoinable"; });

// Calls the steps of a tick one by one, because the moment between the sweep and the marking
// cannot be hit reliably through Tick.
TEST_F(SessionManagerTest, RemovingASessionNotYetSweptLowersTheRunningCount) {
  m_global.Threads = 1;
  m_global.DeleteThreadWhenDone = true;
  CSession* a = AddSession({"http://h/a/block"});
  OnTick();
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/a/block"));

  // The session closes between this tick's sweep and its marking.
  EXPECT_FALSE(m_manager->SweepClosed());
  m_pipeline.Finish("http://h/a/block");
  ASSERT_TRUE(WaitFor([&] { return Closed(a); }));
  EXPECT_TRUE(m_manager->MarkForRemoval());
  EXPECT_EQ(Snapshot().running, SessionList{a});
  // The sweep, which otherwise lowers the running count, never saw this session closed, so the
  // removal has to do it. A count left at one would fill the limit of one for good, and no later
  // session could start.
  EXPECT_TRUE(m_manager->RemoveMarked());

  EXPECT_FALSE(IsListed(a));
  EXPECT_EQ(m_manager->m_nRunning, 0);
  EXPECT_EQ(m_manager->m_nStarted, 1);
}

TEST_F(SessionManagerTest, WorkerThatCannotOpenItsInternetSessionFreesItsPlace) {
  // The worker gives up before it takes an entry, so the entries stay waiting and the log shows
  // the failed connection. With one place, the second session can finish only if the first gave
  // its place back.
  m_pipeline.m_openMode = FakePipeline::OpenNull;
  m_global.Threads = 1;
  CSession* a = AddSession({"http://h/a/ok"});
  CSession* b = AddSession({"http://h/b/ok"});
  ASSERT_TRUE(TickUntil([&] { return Snapshot().finished.size() == 2; }));
  for (CSession* s : {a, b}) {
    EXPECT_EQ(LogIds(*s), (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_CONNECTION_FAILED,
                                                IDS_SESSION_CLOSED}));
    EXPECT_EQ(ItemStates(*s), std::vector<ItemState>{ItemWaiting});
  }
  EXPECT_EQ(m_manager->m_nRunning, 0);
  EXPECT_EQ(m_manager->m_nStarted, 2);
}

TEST_F(SessionManagerTest, ExceptionInTheWorkerEndsOnlyItsSession) {
  m_global.Threads = 1;
  CSession* a = AddSession({"http://h/a/throw", "http://h/a/ok"});
  CSession* b = AddSession({"http://h/b/ok"});
  ASSERT_TRUE(TickUntil([&] { return Snapshot().finished.size() == 2; }));
  // The log has neither a download nor an interruption: the exception ended the session at its
  // first entry, and the second, which would have succeeded, was not fetched.
  EXPECT_EQ(LogIds(*a), (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_SESSION_CLOSED}));
  EXPECT_EQ(LogIds(*b),
            (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_FILE_DOWNLOADED, IDS_SESSION_CLOSED}));
}

TEST_F(SessionManagerTest, DestructionStopsAndJoinsTheWorkersStillRunning) {
  m_global.Threads = 1;
  CSession* a = AddSession({"http://h/a/block"});
  CSession* b = AddSession({"http://h/b/ok"});
  OnTick();
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/a/block"));

  // The blocked URL is never finished, so this returns only because destruction stops the session
  // before it joins the worker. The reset in TearDown then finds nothing left to do.
  m_manager.reset();
  EXPECT_EQ(a->m_nState, SessionClosed);
  EXPECT_EQ(LogIds(*a), (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_DOWNLOAD_INTERRUPTED,
                                              IDS_SESSION_INTERRUPTED, IDS_SESSION_CLOSED}));
  // The worker has closed the context it opened, although its session was interrupted.
  EXPECT_EQ(m_pipeline.m_openContexts, 0);
  EXPECT_EQ(a->RefCount(), 1) << "manager and worker have both let go";
  EXPECT_EQ(b->RefCount(), 1);
  EXPECT_EQ(b->m_nState, SessionWaiting);
  EXPECT_TRUE(LogIds(*b).empty());
}

}  // namespace
