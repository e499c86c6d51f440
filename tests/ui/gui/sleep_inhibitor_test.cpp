// Holding off suspend while sessions run: the inhibitor against a stand-in logind (the logind
// template of python3-dbusmock on a private bus the test starts and points the system bus
// address at), on its own and in the frame.
#include "platform_gui/sleep_inhibitor.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/states.h"
#include "frame_fixture.h"

// POSIX leaves this declaration to the program. It has to stand outside the unnamed namespace, or
// it would name a different variable.
extern char** environ;

namespace {

using Inhibitor = std::array<std::string, 4>;  // what, who, why, mode
// The order is that of Inhibit's arguments and of the first four columns of ListInhibitors, so
// this one value serves to check both.
const Inhibitor kExpected = {"sleep", "Netgarner", "Downloads are running", "block"};
constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";

// True only if the shell ended with status 0. Going through the shell also makes built-ins such as
// "command -v" usable.
bool Runs(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The Python that has dbusmock (the first python3 on the path may be another installation).
const std::optional<std::string>& DbusmockPython() {
  // A static local is set up once, so the interpreters are started for the first caller alone and
  // later calls reuse the answer, even if it was "none".
  static const std::optional<std::string> python = []() -> std::optional<std::string> {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      // Importing the module, rather than just finding the interpreter, tells whether this Python
      // can run the mock.
      if (Runs(std::string("'") + candidate + "' -c 'import dbusmock'")) return candidate;
    }
    return std::nullopt;
  }();
  return python;
}

// Why the bus tests cannot run here, or empty.
std::string MissingTools() {
  if (!Runs("command -v dbus-daemon")) return "dbus-daemon is not installed (package dbus)";
  if (!DbusmockPython()) return "python3-dbusmock is not installed";
  return "";
}

// A private message bus standing in for the system bus, optionally with the stand-in logind on
// it; both processes end with the object, by their process ids.
class PrivateSystemBus {
 public:
  // The test's connection goes first, then the mock, and last the bus both were connected to. A
  // start that failed halfway is handled too, because each member begins with a value meaning
  // "none".
  ~PrivateSystemBus() {
    if (m_client) {
      g_dbus_connection_close_sync(m_client, nullptr, nullptr);
      g_object_unref(m_client);
    }
    Stop(m_mockPid);
    Stop(m_busPid);
    if (m_output >= 0) close(m_output);
  }

  // Starts the bus in folder and connects the test to it.
  bool Start(const std::filesystem::path& folder, std::string& why) {
    const std::filesystem::path config = folder / "bus.conf";
    {
      // The inner block ends with the file closed, so its contents are on disk before the daemon
      // reads them.
      FILE* f = std::fopen(config.c_str(), "w");
      if (!f) return Fail(why, "cannot write the bus configuration");
      // The socket lies in the test's own folder, apart from the real system bus. Any connection
      // may own any name here, which the mock needs in order to take logind's.
      std::fprintf(f,
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><listen>unix:path=%s</listen>"
                   "<auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n",
                   (folder / "bus").c_str());
      std::fclose(f);
    }
    int out[2];
    // O_CLOEXEC closes both pipe ends in started programs. The copy made onto descriptor 1 below
    // does not inherit that flag, so the daemon keeps just its standard output.
    if (pipe2(out, O_CLOEXEC) != 0) return Fail(why, "pipe failed");
    m_output = out[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Its complaints (as root it cannot raise its descriptor limit) go to a file of the test's.
    const std::string log = (folder / "bus.log").string();
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string configArg = "--config-file=" + config.string();
    // With --nofork the daemon stays the direct child, so m_busPid is the process to end and wait
    // for. --print-address=1 sends the address to descriptor 1, the pipe.
    const char* argv[] = {"dbus-daemon", "--nofork", configArg.c_str(), "--print-address=1",
                          nullptr};
    const int rc = posix_spawnp(&m_busPid, "dbus-daemon", &actions, nullptr,
                                const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its writing end. If it kept it, a daemon that died would never cause an
    // end of file, and the read below would wait for its time limit.
    close(out[1]);
    if (rc != 0) {
      // posix_spawnp returns an error number and leaves the process id undefined on failure, so it
      // is set back to "none" for the destructor.
      m_busPid = -1;
      return Fail(why, "dbus-daemon could not be started");
    }
    // The daemon prints its address once it listens.
    std::string line;
    // A read may bring only part of the line, so pieces are collected until the newline. Each
    // piece has ten seconds; a timeout, an error or an end of file all end the start as failed.
    while (line.find('\n') == std::string::npos) {
      pollfd p{m_output, POLLIN, 0};
      char buffer[256];
      ssize_t n = 0;
      if (poll(&p, 1, 10000) <= 0 || (n = read(m_output, buffer, sizeof buffer)) <= 0) {
        return Fail(why, "dbus-daemon did not say where it listens; see " + log);
      }
      line.append(buffer, static_cast<size_t>(n));
    }
    m_address = line.substr(0, line.find('\n'));
    GError* error = nullptr;
    // The address comes without a bus type, so the flag has to say that a message bus is at the
    // other end; GDBus then registers with it and gets a name.
    m_client = g_dbus_connection_new_for_address_sync(
        m_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!m_client) {
      const std::string message = error->message;
      g_error_free(error);
      return Fail(why, "cannot connect to the test bus: " + message);
    }
    return true;
  }

  // Starts the stand-in logind on the bus and waits until it owns logind's name.
  bool StartLogind(const std::filesystem::path& folder, std::string& why) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (folder / "logind-mock.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string python = *DbusmockPython();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      // An inherited address is left out, since two entries of the same name would leave it open
      // which one the mock reads. The test's own environment stays as it is.
      if (std::string(*e).rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + m_address);
    std::vector<char*> envp;
    // The pointers are taken once the vector is complete: a later push_back could move the
    // strings. The list ends with a null pointer, as posix_spawn requires.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {python.c_str(), "-m", "dbusmock", "--template", "logind", nullptr};
    const int rc = posix_spawnp(&m_mockPid, python.c_str(), &actions, nullptr,
                                const_cast<char* const*>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      m_mockPid = -1;
      return Fail(why, "the logind mock could not be started");
    }
    // The wait ends for two reasons: the mock has exited or it owns the name. Without the exit
    // check a mock that failed at start would use up the full twenty seconds.
    const bool up = WaitFor(
        [&] {
          int status = 0;
          if (waitpid(m_mockPid, &status, WNOHANG) == m_mockPid) {
            // The process has been reaped, so its id may be reused; -1 keeps Stop from signalling
            // a stranger and tells the code below what happened.
            m_mockPid = -1;
            return true;
          }
          return NameHasOwner(kLogindName);
        },
        std::chrono::seconds(20));
    // Tested before "up", because the wait also returns true when the mock has exited.
    if (m_mockPid < 0) return Fail(why, "the logind mock ended at once; see " + log);
    if (!up) return Fail(why, "the logind mock did not take its name on the bus");
    return true;
  }

  // Makes the stand-in logind refuse every Inhibit call, as a policy that forbids it would.
  bool RefuseInhibit() {
    // The mock's own Inhibit is replaced by one with the same signature, four strings in and a
    // descriptor out. The last string is Python code that runs on each call, and its error name is
    // what a test later looks for in the log line.
    return Call("org.freedesktop.DBus.Mock", "AddMethod",
                g_variant_new("(sssss)", "", "Inhibit", "ssss", "h",
                              "raise dbus.exceptions.DBusException('Refused by the test', "
                              "name='org.freedesktop.DBus.Error.AccessDenied')"),
                nullptr);
  }

  const std::string& Address() const { return m_address; }

  // The arguments of every Inhibit call the stand-in received, in order.
  std::vector<std::vector<std::string>> InhibitCalls() {
    std::vector<std::vector<std::string>> calls;
    GVariant* reply = nullptr;
    if (!Call("org.freedesktop.DBus.Mock", "GetMethodCalls", g_variant_new("(s)", "Inhibit"),
              &reply)) {
      ADD_FAILURE() << "GetMethodCalls failed";
      return calls;
    }
    GVariantIter* rows = nullptr;
    // Each row holds a time stamp and an array of variants, one for each argument. The time is
    // read because the format demands it and is not used.
    g_variant_get(reply, "(a(tav))", &rows);
    guint64 time = 0;
    GVariantIter* args = nullptr;
    // Each step hands out a new iterator for the arguments, freed at the end of the round. Leaving
    // the loop early would leak it.
    while (g_variant_iter_next(rows, "(tav)", &time, &args)) {
      std::vector<std::string>& call = calls.emplace_back();
      GVariant* arg = nullptr;
      while (g_variant_iter_next(args, "v", &arg)) {
        // An argument that is no string is printed as text, so a wrong type shows up as a failed
        // comparison. Both branches return a newly allocated string for g_free.
        gchar* text = g_variant_is_of_type(arg, G_VARIANT_TYPE_STRING)
                          ? g_variant_dup_string(arg, nullptr)
                          : g_variant_print(arg, FALSE);
        call.push_back(text);
        g_free(text);
        g_variant_unref(arg);
      }
      g_variant_iter_free(args);
    }
    g_variant_iter_free(rows);
    g_variant_unref(reply);
    return calls;
  }

  // The inhibitors the stand-in holds: one is dropped when every copy of its descriptor closed.
  std::vector<Inhibitor> Inhibitors() {
    std::vector<Inhibitor> held;
    GVariant* reply = nullptr;
    if (!Call("org.freedesktop.login1.Manager", "ListInhibitors", nullptr, &reply)) {
      ADD_FAILURE() << "ListInhibitors failed";
      return held;
    }
    GVariantIter* rows = nullptr;
    g_variant_get(reply, "(a(ssssuu))", &rows);
    const gchar *what, *who, *why, *mode;
    guint32 uid = 0, pid = 0;
    // The "&s" format gives pointers into the reply instead of copies. push_back copies them into
    // strings, which has to happen before the reply is released below.
    while (g_variant_iter_next(rows, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid)) {
      held.push_back({what, who, why, mode});
    }
    g_variant_iter_free(rows);
    g_variant_unref(reply);
    return held;
  }

 private:
  static bool Fail(std::string& why, const std::string& text) {
    why = text;
    return false;
  }

  // The id is passed by reference and ends as -1, so a second call does nothing. The first test
  // matters because kill with 0 or -1 addresses whole groups of processes. waitpid blocks until
  // the process has gone and leaves no zombie.
  static void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }

  bool NameHasOwner(const char* name) {
    // The bus itself answers this, so it works before the mock is up. A failed call counts as "not
    // owned", and the polling caller simply asks again.
    GVariant* reply = g_dbus_connection_call_sync(
        m_client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  // Floating arguments are taken over by the call, so callers do not release them. On success the
  // result belongs to the caller if it passed reply, and is released here otherwise. On failure
  // *reply is left untouched and the test is marked as failed.
  bool Call(const char* interface, const char* method, GVariant* args, GVariant** reply) {
    GError* error = nullptr;
    GVariant* result =
        g_dbus_connection_call_sync(m_client, kLogindName, kLogindPath, interface, method, args,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!result) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
      return false;
    }
    if (reply) {
      *reply = result;
    } else {
      g_variant_unref(result);
    }
    return true;
  }

  pid_t m_busPid = -1;
  pid_t m_mockPid = -1;
  int m_output = -1;
  std::string m_address;
  GDBusConnection* m_client = nullptr;
};

// Points the system bus address at the test's bus for the test's length.
class SystemBusAddress {
 public:
  explicit SystemBusAddress(const std::string& address) {
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) m_old = old;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SystemBusAddress() {
    // A variable that was not set before is removed again, not left behind with an empty value.
    if (m_old) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", m_old->c_str(), 1);
    } else {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }

 private:
  std::optional<std::string> m_old;
};

// Turns the expected inhibitor into the shape InhibitCalls returns: n rows with its four strings
// each.
std::vector<std::vector<std::string>> Times(size_t n, const Inhibitor& call) {
  return std::vector<std::vector<std::string>>(n,
                                               std::vector<std::string>(call.begin(), call.end()));
}

using State = SleepInhibitor::State;

// ---- the inhibitor on its own, on the user-interface thread's event loop ----

class SleepInhibitorTest : public SandboxedTest {
 protected:
  // The address is switched last, when bus and mock are both up and before a test builds its
  // inhibitor. A skip or a failed ASSERT here also keeps the test body from running.
  void SetUp() override {
    const std::string missing = MissingTools();
    if (!missing.empty()) GTEST_SKIP() << "no D-Bus test bus: " << missing;
    std::string why;
    ASSERT_TRUE(m_bus.Start(m_sandbox.Path(), why)) << why;
    ASSERT_TRUE(m_bus.StartLogind(m_sandbox.Path(), why)) << why;
    m_address.emplace(m_bus.Address());
  }

  // Takes the inhibitor once and gives it back, so that its connection to the bus is open and
  // the next request goes straight out as an Inhibit call.
  void Warm(SleepInhibitor& inhibitor) {
    inhibitor.Acquire();
    ASSERT_TRUE(PumpUntil([&] { return inhibitor.IsHeld(); }));
    inhibitor.Release();
    ASSERT_TRUE(PumpUntil([&] { return m_bus.Inhibitors().empty(); }));
  }

  PrivateSystemBus m_bus;
  // Members are destroyed in reverse order, so the old address is back before the bus is stopped.
  std::optional<SystemBusAddress> m_address;
  std::vector<std::string> m_lines;
  // Collects what the inhibitor reports. Success is silent, so tests without a failure expect no
  // lines.
  SleepInhibitor::Logger m_logger = [this](const std::string& line) { m_lines.push_back(line); };
};

TEST_F(SleepInhibitorTest, HeldUntilReleasedAndAskedForOnce) {
  SleepInhibitor inhibitor(m_logger);
  EXPECT_EQ(inhibitor.GetState(), State::Released);
  inhibitor.Acquire();
  EXPECT_EQ(inhibitor.GetState(), State::Pending);  // the answer comes through the event loop
  // Asking again while the answer is pending, and once more below while it is held, must not send
  // another call: the count stays at 1.
  inhibitor.Acquire();
  ASSERT_TRUE(PumpUntil([&] { return inhibitor.IsHeld(); }));
  inhibitor.Acquire();
  EXPECT_EQ(inhibitor.GetRequestCount(), 1);
  EXPECT_EQ(m_bus.InhibitCalls(), Times(1, kExpected));
  // The mock drops an inhibitor when its descriptor closes, so the entry proves that the inhibitor
  // keeps the descriptor open.
  EXPECT_EQ(m_bus.Inhibitors(), std::vector<Inhibitor>{kExpected}) << "the descriptor was dropped";

  inhibitor.Release();
  EXPECT_EQ(inhibitor.GetState(), State::Released);
  // The mock notices the closed descriptor a little later, so the list is polled instead of being
  // checked once.
  EXPECT_TRUE(PumpUntil([&] { return m_bus.Inhibitors().empty(); }));
  // Wanted again: asked again.
  inhibitor.Acquire();
  ASSERT_TRUE(PumpUntil([&] { return inhibitor.IsHeld(); }));
  EXPECT_EQ(inhibitor.GetRequestCount(), 2);
  EXPECT_EQ(m_bus.Inhibitors().size(), 1u);
  EXPECT_TRUE(m_lines.empty());
}

// What was asked for is given back when the answer comes, whatever the wishes said meanwhile.
TEST_F(SleepInhibitorTest, WishesWhileTheAnswerIsOnItsWay) {
  struct Row {
    const char* name;
    std::vector<bool> wishes;  // after the Inhibit call went out
    State last;
  };
  const Row rows[] = {
      {"given back", {false}, State::Released},
      {"given back, wanted again", {false, true}, State::Held},
      {"given back, wanted, given back", {false, true, false}, State::Released},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SleepInhibitor inhibitor(m_logger);
    Warm(inhibitor);
    // The mock's record runs on across all rows, so the row counts from here instead of from zero.
    const size_t callsBefore = m_bus.InhibitCalls().size();
    inhibitor.Acquire();
    ASSERT_TRUE(inhibitor.IsRequestPending());
    for (bool wish : row.wishes) inhibitor.SetHeld(wish);
    // The event loop has not run since Acquire, so no answer can have been handled yet. A release
    // does not end the pending request; it only changes what happens to the descriptor once it
    // comes.
    ASSERT_TRUE(inhibitor.IsRequestPending()) << "answered before the loop ran";
    ASSERT_TRUE(PumpUntil([&] { return !inhibitor.IsRequestPending(); }));
    EXPECT_EQ(inhibitor.GetState(), row.last);
    // One request comes from Warm and one from this row. In the row that ends as Held, the answer
    // already on its way is used and no new one is asked for.
    EXPECT_EQ(inhibitor.GetRequestCount(), 2)
        << "a wish while the answer was on its way asked again";
    EXPECT_EQ(m_bus.InhibitCalls().size(), callsBefore + 1);
    if (row.last == State::Held) {
      EXPECT_EQ(m_bus.Inhibitors(), std::vector<Inhibitor>{kExpected});
      // Given back here so that the check below, that no inhibitor is left, holds for every row.
      inhibitor.Release();
    }
    EXPECT_TRUE(PumpUntil([&] { return m_bus.Inhibitors().empty(); }))
        << "the descriptor that came after the release was kept open";
  }
  EXPECT_TRUE(m_lines.empty());
}

TEST_F(SleepInhibitorTest, GoneWhileTheAnswerIsOnItsWay) {
  auto inhibitor = std::make_unique<SleepInhibitor>(m_logger);
  Warm(*inhibitor);
  inhibitor->Acquire();
  ASSERT_TRUE(inhibitor->IsRequestPending());
  // The object goes away with its call still open, so the later answer has to be handled without
  // it.
  inhibitor.reset();
  // The answer still arrives (the call is on the stand-in's record) and its descriptor closes.
  EXPECT_TRUE(PumpUntil([&] { return m_bus.InhibitCalls().size() == 2; }));
  // Looked at after the second call is on record; before that, an empty list could just mean that
  // the request had not arrived.
  EXPECT_TRUE(PumpUntil([&] { return m_bus.Inhibitors().empty(); }));
}

// Warm is left out on purpose: with no connection yet, Acquire can only start making one. The
// request count covers Inhibit calls, not wishes, so a release in time leaves it at 0.
TEST_F(SleepInhibitorTest, GivenBackBeforeTheBusAnswersAsksNothing) {
  SleepInhibitor inhibitor(m_logger);
  inhibitor.Acquire();  // the connection is still being made
  inhibitor.Release();
  ASSERT_TRUE(PumpUntil([&] { return !inhibitor.IsRequestPending(); }));
  EXPECT_EQ(inhibitor.GetState(), State::Released);
  EXPECT_EQ(inhibitor.GetRequestCount(), 0);
  EXPECT_TRUE(m_bus.InhibitCalls().empty());
}

// No system bus, no logind, a refusal: one line, no retry while still wanted, and the next
// request after a release is made again but not reported again.
TEST(SleepInhibitorFailureTest, SaysSoOnceAndGoesOn) {
  const std::string missing = MissingTools();
  if (!missing.empty()) GTEST_SKIP() << "no D-Bus test bus: " << missing;
  enum Setup { kNoBus, kNoLogind, kRefusing };
  struct Row {
    const char* name;
    Setup setup;
    int requestsPerTry;    // Inhibit calls that went out
    const char* reported;  // in the line
  };
  const Row rows[] = {
      {"no system bus", kNoBus, 0, "no system bus"},
      {"no logind on the bus", kNoLogind, 1, "ServiceUnknown"},
      {"logind refuses", kRefusing, 1, "AccessDenied"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Sandbox sandbox;
    PrivateSystemBus bus;
    // No socket exists at this path, so connecting fails. The rows that start a bus replace the
    // address.
    std::string address = "unix:path=" + (sandbox.Path() / "nothing-here").string();
    if (row.setup != kNoBus) {
      std::string why;
      ASSERT_TRUE(bus.Start(sandbox.Path(), why)) << why;
      address = bus.Address();
      // Without the mock the bus runs but logind's name has no owner. Its configuration names no
      // services to start, so the bus itself answers with ServiceUnknown.
      if (row.setup == kRefusing) {
        ASSERT_TRUE(bus.StartLogind(sandbox.Path(), why)) << why;
        ASSERT_TRUE(bus.RefuseInhibit());
      }
    }
    SystemBusAddress pointed(address);
    std::vector<std::string> lines;
    // Declared last and so destroyed first, while the address and the bus it uses are still there.
    SleepInhibitor inhibitor([&](const std::string& line) { lines.push_back(line); });

    inhibitor.Acquire();
    // The failure arrives through the event loop, like a success would.
    ASSERT_TRUE(PumpUntil([&] { return inhibitor.GetState() == State::Unavailable; }));
    EXPECT_FALSE(inhibitor.IsRequestPending());
    inhibitor.Acquire();  // the next tick: not asked again
    // Without a bus no Inhibit call can go out, so that row expects 0; in the other two the call
    // was sent and failed, which counts as 1.
    EXPECT_EQ(inhibitor.GetRequestCount(), row.requestsPerTry);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(row.reported), std::string::npos) << lines[0];

    inhibitor.Release();
    EXPECT_EQ(inhibitor.GetState(), State::Released);
    inhibitor.Acquire();
    ASSERT_TRUE(PumpUntil([&] { return inhibitor.GetState() == State::Unavailable; }));
    // The release clears the failed state, so the next wish tries again: 2 * 0 = 0 calls without a
    // bus, 2 * 1 = 2 in the other rows.
    EXPECT_EQ(inhibitor.GetRequestCount(), 2 * row.requestsPerTry);
    // That a line was already reported survives the release, so the second failure adds none.
    EXPECT_EQ(lines.size(), 1u) << "reported twice";
  }
}

// ---- in the frame: held exactly while a session runs ----

class SleepInhibitorFrameTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // A failed ASSERT in the base set-up only returns from that function, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    const std::string missing = MissingTools();
    if (!missing.empty()) GTEST_SKIP() << "no D-Bus test bus: " << missing;
    std::string why;
    ASSERT_TRUE(m_bus.Start(m_sandbox.Path(), why)) << why;
    // Set before the tests call Start, so that the frame finds the test bus. The mock is not
    // started here, because one test needs the bus without it.
    m_address.emplace(m_bus.Address());
  }

  CRefHolder<CSession> StartStalledSession() { return FrameTest::StartStalledSession(m_server); }

  static const SleepInhibitor& FrameInhibitor() { return Frame()->GetSleepInhibitor(); }
  static int32_t Running() { return Doc().m_manager.m_nRunning.Get(); }

  // Members go after TearDown has closed the frame, so the bus outlives it.
  PrivateSystemBus m_bus;
  std::optional<SystemBusAddress> m_address;
  TestServer m_server;
};

TEST_F(SleepInhibitorFrameTest, HeldWhileASessionRunsAndGivenBackWhenItEnds) {
  std::string why;
  ASSERT_TRUE(m_bus.StartLogind(m_sandbox.Path(), why)) << why;
  Start();
  Frame()->Tick();
  EXPECT_EQ(FrameInhibitor().GetState(), State::Released);
  // A tick with no session running must not even ask.
  EXPECT_EQ(FrameInhibitor().GetRequestCount(), 0);

  CRefHolder<CSession> session = StartStalledSession();
  ASSERT_GE(Running(), 1);
  // The frame looks at the running sessions on its tick, so the wish to hold off suspend follows
  // from this call.
  Frame()->Tick();
  ASSERT_TRUE(PumpUntil([] { return FrameInhibitor().IsHeld(); }));
  // Further ticks repeat the wish while it is already met and must send nothing.
  Frame()->Tick();
  Frame()->Tick();
  EXPECT_TRUE(FrameInhibitor().IsHeld());
  EXPECT_EQ(m_bus.InhibitCalls(), Times(1, kExpected)) << "one call for the whole run";
  EXPECT_EQ(m_bus.Inhibitors(), std::vector<Inhibitor>{kExpected});

  m_server.ReleaseStalls();
  ASSERT_TRUE(PumpUntil([&] { return session->m_nState.Get() == SessionClosed; }));
  // The session has ended, but the frame gives the inhibitor back only when a tick finds none
  // running.
  Frame()->Tick();
  EXPECT_EQ(Running(), 0);
  EXPECT_EQ(FrameInhibitor().GetState(), State::Released);
  EXPECT_TRUE(PumpUntil([&] { return m_bus.Inhibitors().empty(); }));
  // Giving back is done by closing the descriptor, so the number of Inhibit calls stays at one.
  EXPECT_EQ(m_bus.InhibitCalls().size(), 1u);
}

TEST_F(SleepInhibitorFrameTest, GivenBackWhenTheFrameCloses) {
  std::string why;
  ASSERT_TRUE(m_bus.StartLogind(m_sandbox.Path(), why)) << why;
  Start();
  CRefHolder<CSession> session = StartStalledSession();
  Frame()->Tick();
  ASSERT_TRUE(PumpUntil([] { return FrameInhibitor().IsHeld(); }));
  ASSERT_EQ(m_bus.Inhibitors().size(), 1u);

  // In place before Close, so that a box raised because a session is still running is answered
  // with Yes.
  BoxAnswerer boxes(wxID_YES);
  Frame()->Close();
  ASSERT_TRUE(PumpUntil([] { return Frame() == nullptr; }));
  // Checked before EndProgram, so it is the closing of the frame that gives the inhibitor back,
  // not the end of the program.
  EXPECT_TRUE(PumpUntil([&] { return m_bus.Inhibitors().empty(); }));
  App().EndProgram();
  // The reference held by the test keeps the session readable after the program's end.
  EXPECT_EQ(session->m_nState.Get(), SessionClosed);
}

// A bus without logind: one line on stderr, no box, and the download goes on.
TEST_F(SleepInhibitorFrameTest, WithoutLogindTheSessionRunsOnWithoutABox) {
  BoxAnswerer boxes(wxID_NO);
  Start();
  // Capturing starts before the session does, so the line is caught whichever tick causes it.
  testing::internal::CaptureStderr();
  CRefHolder<CSession> session = StartStalledSession();
  Frame()->Tick();
  // The result is kept and asserted later: an ASSERT here could return with stderr still captured.
  const bool unavailable =
      PumpUntil([] { return FrameInhibitor().GetState() == State::Unavailable; });
  // One more tick with the session still running, which would show a repeated request or a second
  // line.
  Frame()->Tick();
  Settle();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(unavailable);
  EXPECT_TRUE(boxes.Boxes().empty());
  ASSERT_NE(Frame(), nullptr);
  EXPECT_EQ(session->m_nState.Get(), SessionRunning);
  EXPECT_EQ(FrameInhibitor().GetRequestCount(), 1);
  const std::string line = "netgarner: suspend is not held off while downloads run: ";
  const size_t at = err.find(line);
  EXPECT_NE(at, std::string::npos) << err;
  // The search goes on one character after the first hit, so it finds only a second copy of the
  // line.
  EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said more than once:\n" << err;
}

}  // namespace
