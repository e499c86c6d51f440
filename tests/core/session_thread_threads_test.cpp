// The worker thread body, each run on a thread of its own that the test joins.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/ref_counted.h"
#include "core/session.h"
#include "core/session_thread.h"
#include "worker_fakes.h"

namespace {

using namespace worker_test;

// Runs SessionThreadProc on a real thread against a scripted pipeline, then checks what the
// session, the pipeline and the frame sink recorded. Start launches the worker, Join waits for it
// and hands back its exit code, and Run does both for tests that need no step in between. The join
// also orders the worker's writes before the test's reads, so m_result means nothing until Join
// has returned. Tests that act in mid-run first wait until the pipeline reports that a named URL
// was entered. The parameterised suites feed the same fixture from tables of retry, failure and
// proxy cases.
class SessionThreadTest : public WorkerTest {
 protected:
  // Starts the worker; Join() waits for it and gives its exit code.
  void Start(CSession* session) {
    // The thread holds a plain pointer to the fixture and to the session, and takes no reference
    // here. Each Start needs a Join before the next one, because assigning over a joinable
    // std::thread terminates the process.
    m_thread = std::thread([this, session] { m_result = SessionThreadProc(session, m_pipeline); });
  }
  int Join() {
    m_thread.join();
    return m_result;
  }
  int Run(CSession* session) {
    Start(session);
    return Join();
  }
  void TearDown() override {
    // A failed ASSERT between Start and Join leaves the test body with the worker still running.
    // Destroying a joinable std::thread would terminate the process, and the base teardown must
    // not run while the worker still uses the pipeline.
    if (m_thread.joinable()) m_thread.join();
    WorkerTest::TearDown();
  }

  std::thread m_thread;
  // Starts at -1, which is neither of the codes the tests expect (0 and 1), so a result that was
  // never written shows up.
  int m_result = -1;
};

// The null check has to come before the pipeline is opened and before a message is posted; the
// three empty records prove that order.
TEST_F(SessionThreadTest, NoSessionEndsAtOnceWithOneAndTouchesNothing) {
  EXPECT_EQ(Run(nullptr), 1);
  EXPECT_TRUE(m_pipeline.Options().empty());
  EXPECT_TRUE(m_pipeline.Calls().empty());
  EXPECT_TRUE(m_sink.Messages().empty());
}

TEST_F(SessionThreadTest, RunsEveryEntryInOrderAndCloses) {
  // MakeSession gives the caller a reference of its own, so the holder adopts it instead of adding
  // one. That reference keeps the session readable after the worker has dropped its own.
  CRefHolder<CSession> s = CRefHolder<CSession>::Adopt(
      MakeSession(m_global, {"http://h/a/fail", "http://h/b/ok", "http://h/c/fail"}));
  EXPECT_EQ(Run(s.Get()), 0);

  // Three entries give five records: started, one result for each entry in queue order, closed. A
  // failed entry does not stop the ones behind it.
  EXPECT_EQ(LogIds(*s),
            (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_FILE_NOT_FOUND, IDS_FILE_DOWNLOADED,
                                  IDS_FILE_NOT_FOUND, IDS_SESSION_CLOSED}));
  EXPECT_EQ(s->m_nState, SessionClosed);
  EXPECT_EQ(ItemStates(*s), (std::vector<ItemState>{ItemFailed, ItemDone, ItemFailed}));
  const auto calls = m_pipeline.Calls();
  // Fatal on purpose, since the loop below indexes three calls.
  ASSERT_EQ(calls.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].n, i + 1) << "entries are numbered from 1 on each worker";
    EXPECT_EQ(calls[i].sessionId, s->m_nId);
  }
  EXPECT_EQ(s->m_nFailed, 2);
  EXPECT_EQ(s->m_nDownloaded, 1);
  EXPECT_EQ(m_pipeline.m_openContexts, 0) << "the internet session is closed";
  EXPECT_EQ(s->m_strBasePath.Get(), "/a/");

  // Each state change asks for a tick at once and names the session: starting, running, closed.
  size_t changed = 0;
  for (const auto& m : m_sink.Messages()) {
    // A message that carries another session's id is not counted, so the total checks the id as
    // well as the number of changes.
    changed += m.message == WM_APP_SESSIONCHANGED && m.wParam == uintptr_t(s->m_nId) ? 1 : 0;
  }
  EXPECT_EQ(changed, 3u);
  EXPECT_EQ(m_sink.Count(WM_APP_TICKNOW), 3u);
}

// Broken entries go back to waiting while they have tries left; one pass per queue drain.
struct RetryCase {
  const char* name;
  const char* url;
  // Limit on all attempts, not on extra ones: 2 allows two timeouts with one reschedule between
  // them, and 0 still allows the first attempt.
  int32_t retries;
  std::vector<int32_t> log;
  ItemState finalState;
  // Attempts made in all, the successful one included.
  int16_t tries;
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class SessionThreadRetryTest : public SessionThreadTest,
                               public ::testing::WithParamInterface<RetryCase> {};

TEST_P(SessionThreadRetryTest, ReschedulesBrokenEntriesUpToTheRetryLimit) {
  const RetryCase& c = GetParam();
  CRefHolder<CSession> s = CRefHolder<CSession>::Adopt(MakeSession(m_global, {c.url}, c.retries));
  EXPECT_EQ(Run(s.Get()), 0);
  EXPECT_EQ(LogIds(*s), c.log);
  // Declared after the holder, so it is destroyed first: the lock is given back before the holder
  // can drop the last reference and destroy the session together with its lock.
  CSession::Guard lock(s->m_csQueue);
  ASSERT_EQ(s->m_queue.size(), 1u);
  EXPECT_EQ(s->m_queue[0]->m_nState, c.finalState);
  EXPECT_EQ(s->m_queue[0]->m_nTries, c.tries);
}

// With a limit of 2, the entry times out at 1 try and goes back to waiting because 1 is below 2;
// it times out again at 2 tries and stays broken. With a limit of 5 the same URL gives five
// timeouts and four reschedules. The lambda turns the case name into the test name, so names must
// be unique within the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionThreadRetryTest,
    ::testing::Values(RetryCase{"TwoTimeoutsWithTwoRetries",
                                "http://h/flaky",
                                2,
                                {IDS_SESSION_STARTED, IDS_FILE_TIMED_OUT, IDS_BROKEN_RESCHEDULED,
                                 IDS_FILE_TIMED_OUT, IDS_SESSION_CLOSED},
                                ItemBroken,
                                2},
                      RetryCase{"BrokenTwiceThenDownloaded",
                                "http://h/flaky2",
                                5,
                                {IDS_SESSION_STARTED, IDS_FILE_TIMED_OUT, IDS_BROKEN_RESCHEDULED,
                                 IDS_FILE_TIMED_OUT, IDS_BROKEN_RESCHEDULED, IDS_FILE_DOWNLOADED,
                                 IDS_SESSION_CLOSED},
                                ItemDone,
                                3},
                      RetryCase{"NoRetries",
                                "http://h/flaky",
                                0,
                                {IDS_SESSION_STARTED, IDS_FILE_TIMED_OUT, IDS_SESSION_CLOSED},
                                ItemBroken,
                                1},
                      RetryCase{"AlwaysBrokenStopsAtTheLimit",
                                "http://h/flaky",
                                5,
                                {IDS_SESSION_STARTED, IDS_FILE_TIMED_OUT, IDS_BROKEN_RESCHEDULED,
                                 IDS_FILE_TIMED_OUT, IDS_BROKEN_RESCHEDULED, IDS_FILE_TIMED_OUT,
                                 IDS_BROKEN_RESCHEDULED, IDS_FILE_TIMED_OUT, IDS_BROKEN_RESCHEDULED,
                                 IDS_FILE_TIMED_OUT, IDS_SESSION_CLOSED},
                                ItemBroken,
                                5}),
    [](const auto& info) { return std::string(info.param.name); });

// Three entries cover the three positions around a stop: one finished before it, one in hand, and
// one that must never start.
TEST_F(SessionThreadTest, StopIsHonouredAfterTheEntryInHand) {
  // A broken entry first, so that the reschedule pass after the stop has something to return.
  CRefHolder<CSession> s = CRefHolder<CSession>::Adopt(
      MakeSession(m_global, {"http://h/flaky", "http://h/big/block", "http://h/after/ok"}, 3));
  Start(s.Get());
  // Without this wait the stop could land before the second entry began, and the log would differ
  // from run to run.
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/big/block"));
  // The flag goes up before the abort. In the other order the worker could return from the aborted
  // entry, find no stop and take the third one.
  s->m_bStop = true;
  {
    // What the scheduler does for a stopped session on every tick.
    CSession::Guard lock(s->m_csSession);
    // The block gives the session lock back before Join, so a worker that needs it to finish the
    // entry is not held up.
    bool aborted = false;
    EXPECT_TRUE(s->AbortCurrentItem(aborted));
    EXPECT_TRUE(aborted);
  }
  EXPECT_EQ(Join(), 0);

  // The interrupted entry is logged before the interrupted session, and the reschedule pass still
  // runs once before the close: the first entry has 1 try of 3 and returns to waiting.
  EXPECT_EQ(LogIds(*s), (std::vector<int32_t>{IDS_SESSION_STARTED, IDS_FILE_TIMED_OUT,
                                              IDS_DOWNLOAD_INTERRUPTED, IDS_SESSION_INTERRUPTED,
                                              IDS_BROKEN_RESCHEDULED, IDS_SESSION_CLOSED}));
  // The rescheduled entry and the one behind the stop wait; nothing after the stop ran.
  EXPECT_EQ(ItemStates(*s), (std::vector<ItemState>{ItemWaiting, ItemFailed, ItemWaiting}));
  // The first URL appears once, so being rescheduled after the stop did not get it run again.
  EXPECT_EQ(m_pipeline.Urls(), (std::vector<std::string>{"http://h/flaky", "http://h/big/block"}));
  EXPECT_EQ(s->m_nState, SessionClosed);
}

TEST_F(SessionThreadTest, WorkerKeepsTheSessionAliveUntilItLeaves) {
  // A plain pointer, because the test gives up its only reference by hand below.
  CSession* s = MakeSession(m_global, {"http://h/a/block"});
  Start(s);
  // Once the entry has been entered the worker holds its own reference. Releasing before that
  // point could destroy the session under a worker that is still starting.
  ASSERT_TRUE(m_pipeline.WaitEntered("http://h/a/block"));
  s->Release();  // the scheduler lets go while the worker runs
  EXPECT_TRUE(IsValidSession(s));
  m_pipeline.Finish("http://h/a/block");
  EXPECT_EQ(Join(), 0);
  // The pointer may dangle here, so it is only passed to the validity check and not dereferenced.
  EXPECT_FALSE(IsValidSession(s)) << "the worker's reference was the last one";
}

// Whatever goes wrong in the worker, the session ends closed and the process goes on.
struct FailureCase {
  const char* name;
  // One of the FakePipeline open modes; it decides whether the worker gets an internet session at
  // all.
  int openMode;
  std::vector<std::string> urls;
  std::vector<int32_t> log;
  std::vector<ItemState> states;
  // Pipeline calls made, counting the one that threw: an entry that succeeds followed by one that
  // throws gives 2.
  size_t processed;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SessionThreadFailureTest : public SessionThreadTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SessionThreadFailureTest, SessionStillReachesClosed) {
  const FailureCase& c = GetParam();
  // Set before the thread starts, since the worker opens its internet session early in its run.
  m_pipeline.m_openMode = c.openMode;
  CRefHolder<CSession> s = CRefHolder<CSession>::Adopt(MakeSession(m_global, c.urls));
  // The exit code is 0 for these failures too; 1 is what a null session gives.
  EXPECT_EQ(Run(s.Get()), 0);
  EXPECT_EQ(s->m_nState, SessionClosed);
  EXPECT_EQ(LogIds(*s), c.log);
  EXPECT_EQ(ItemStates(*s), c.states);
  EXPECT_EQ(m_pipeline.Calls().size(), c.processed);
  // Holds both when nothing was opened and when an exception left the entry loop, so closing must
  // not depend on a normal return.
  EXPECT_EQ(m_pipeline.m_openContexts, 0);
  EXPECT_EQ(s->m_nFailed, 0) << "no entry was ended by the failure";
}

// The two open failures log a connection error and leave the entries waiting. The two throwing
// cases go straight to the closed record, and the int case shows that exceptions not derived from
// std::exception are caught as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionThreadFailureTest,
    ::testing::Values(FailureCase{"OpenWorkerGivesNothing",
                                  FakePipeline::OpenNull,
                                  {"http://h/a/ok", "http://h/b/ok"},
                                  {IDS_SESSION_STARTED, IDS_CONNECTION_FAILED, IDS_SESSION_CLOSED},
                                  {ItemWaiting, ItemWaiting},
                                  0},
                      FailureCase{"OpenWorkerThrows",
                                  FakePipeline::OpenThrow,
                                  {"http://h/a/ok"},
                                  {IDS_SESSION_STARTED, IDS_CONNECTION_FAILED, IDS_SESSION_CLOSED},
                                  {ItemWaiting},
                                  0},
                      // The entry in hand keeps the state it had reached; the rest stay waiting.
                      FailureCase{"ProcessThrowsStdException",
                                  FakePipeline::OpenOk,
                                  {"http://h/a/ok", "http://h/b/throw", "http://h/c/ok"},
                                  {IDS_SESSION_STARTED, IDS_FILE_DOWNLOADED, IDS_SESSION_CLOSED},
                                  {ItemDone, ItemConnecting, ItemWaiting},
                                  2},
                      FailureCase{"ProcessThrowsSomethingElse",
                                  FakePipeline::OpenOk,
                                  {"http://h/a/throwint", "http://h/b/ok"},
                                  {IDS_SESSION_STARTED, IDS_SESSION_CLOSED},
                                  {ItemConnecting, ItemWaiting},
                                  1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionThreadTest, OpenWorkerFailureNamesTheStartUrl) {
  m_pipeline.m_openMode = FakePipeline::OpenNull;
  CRefHolder<CSession> s =
      CRefHolder<CSession>::Adopt(MakeSession(m_global, {"http://h/start/ok"}));
  EXPECT_EQ(Run(s.Get()), 0);
  const auto log = s->LogSnapshot();
  // Record 0 is the start, 1 the failure and 2 the close; the size is checked first because record
  // 1 is indexed below.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].kind, LogError);
  EXPECT_EQ(log[1].argument, "http://h/start/ok");
}

// The worker's internet session gets the agent name, a named proxy only when UseProxy is set, and
// the session id as its context.
struct ProxyCase {
  const char* name;
  bool useProxy;
  const char* host;
  int32_t port;
  const char* expected;
};

void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class SessionThreadProxyTest : public SessionThreadTest,
                               public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(SessionThreadProxyTest, OpensTheInternetSessionWithTheApplicationsSettings) {
  const ProxyCase& c = GetParam();
  // The settings are complete before the session is made and the worker started, so the worker has
  // no later change to miss or race with.
  m_global.AgentName = "Agent/1.0";
  m_global.UseProxy = c.useProxy;
  m_global.Proxy = c.host;
  m_global.Port = c.port;
  CRefHolder<CSession> s = CRefHolder<CSession>::Adopt(MakeSession(m_global, {"http://h/ok"}));
  EXPECT_EQ(Run(s.Get()), 0);
  const auto options = m_pipeline.Options();
  // One worker opens exactly one internet session, whatever it goes on to do with it.
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0].agentName, "Agent/1.0");
  EXPECT_EQ(options[0].proxy, c.expected);
  EXPECT_EQ(options[0].contextId, s->m_nId);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionThreadProxyTest,
    ::testing::Values(ProxyCase{"NamedProxy", true, "proxy", 3128, "http://proxy:3128"},
                      ProxyCase{"ProxyOffIgnoresTheHost", false, "proxy", 3128, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
