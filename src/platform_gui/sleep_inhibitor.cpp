#include "platform_gui/sleep_inhibitor.h"

#include <cstdio>
#include <utility>

#if defined(_WIN32)
#include <wx/power.h>
#elif defined(__linux__)
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#endif

namespace {

constexpr const char* kWhy = "Downloads are running";

void LogToStderr(const std::string& line) { std::fprintf(stderr, "netgarner: %s\n", line.c_str()); }

}  // namespace

// What the inhibitor knows, shared with the answers still on their way: an answer that comes
// after the inhibitor has gone still finds it, and gives back what it brings.
struct SleepInhibitor::Core {
  SleepInhibitor::Logger logger;
  bool wanted = false;
  bool failed = false;   // the last question failed while wanted; not asked again until released
  bool logged = false;   // the one line about it has been written
  bool pending = false;  // a connection or an Inhibit call is under way
  int requests = 0;

  // The first failure of the inhibitor's life is reported; later ones are not.
  void Fail(const std::string& why) {
    if (wanted) failed = true;
    if (logged) return;
    logged = true;
    logger("suspend is not held off while downloads run: " + why);
  }

#if defined(_WIN32)
  std::unique_ptr<wxPowerResourceBlocker> blocker;

  void Start() {
    // Since Vista a program can no longer refuse a suspend query; the blocker asks the system
    // not to start one while it lives.
    blocker = std::make_unique<wxPowerResourceBlocker>(wxPOWER_RESOURCE_SYSTEM, kWhy);
    ++requests;
    if (!blocker->IsInEffect()) {
      blocker.reset();
      Fail("the system refused the request");
    }
  }
  bool IsHeld() const { return blocker != nullptr; }
  void Drop() { blocker.reset(); }

#elif defined(__linux__)
  static constexpr const char* kWho = "Netgarner";
  GDBusConnection* connection = nullptr;  // our own connection to the system bus, kept
  int fd = -1;                            // logind holds off suspend while this is open

  // Each call under way owns one reference, handed to GIO as the callback's data.
  using Ref = std::shared_ptr<Core>;
  static Ref* Hold(const Ref& core) { return new Ref(core); }

  // Our own connection, not the library's shared one: that one ends the process when the bus
  // goes away (a restarted system bus must not take the program with it).
  void Start(const std::shared_ptr<Core>& self) {
    pending = true;
    if (connection && !g_dbus_connection_is_closed(connection)) {
      SendInhibit(self);
      return;
    }
    if (connection) {
      g_object_unref(connection);
      connection = nullptr;
    }
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!address) {
      pending = false;
      Fail(std::string("no system bus: ") + error->message);
      g_error_free(error);
      return;
    }
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &Core::OnConnected, Hold(self));
    g_free(address);
  }

  static void OnConnected(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Ref> holder(static_cast<Ref*>(data));
    Core& core = **holder;
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (!connection) {
      core.pending = false;
      // Given up meanwhile: nothing was lost, nothing to say.
      if (core.wanted) core.Fail(std::string("no system bus: ") + error->message);
      g_error_free(error);
      return;
    }
    if (core.connection) g_object_unref(core.connection);
    core.connection = connection;
    if (core.wanted) {
      core.SendInhibit(*holder);
    } else {
      core.pending = false;
    }
  }

  void SendInhibit(const std::shared_ptr<Core>& self) {
    ++requests;
    g_dbus_connection_call_with_unix_fd_list(
        connection, "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep", kWho, kWhy, "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, &Core::OnInhibitAnswer, Hold(self));
  }

  static void OnInhibitAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Ref> holder(static_cast<Ref*>(data));
    Core& core = **holder;
    core.pending = false;
    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source),
                                                                      &fds, result, &error);
    int fd = -1;
    if (reply) {
      gint32 index = -1;
      g_variant_get(reply, "(h)", &index);
      // A copy of the descriptor; the list closes its own when it goes.
      if (fds) {
        fd = g_unix_fd_list_get(fds, index, &error);
      } else {
        g_set_error_literal(&error, G_IO_ERROR, G_IO_ERROR_FAILED, "the answer held no descriptor");
      }
      g_variant_unref(reply);
    }
    if (fds) g_object_unref(fds);
    if (fd < 0) {
      // The message names the bus's error: logind missing (ServiceUnknown) or refusing.
      if (core.wanted) core.Fail(error ? error->message : "no answer");
      if (error) g_error_free(error);
      return;
    }
    if (core.wanted && core.fd < 0) {
      core.fd = fd;
    } else {
      close(fd);  // given back while the question was on its way
    }
  }

  bool IsHeld() const { return fd >= 0; }
  void Drop() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  ~Core() {
    Drop();
    if (connection) {
      g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
      g_object_unref(connection);
    }
  }

#else
  void Start() {
    ++requests;
    Fail("this system offers no way to do it");
  }
  bool IsHeld() const { return false; }
  void Drop() {}
#endif
};

SleepInhibitor::SleepInhibitor() : SleepInhibitor(Logger()) {}

SleepInhibitor::SleepInhibitor(Logger logger) : m_core(std::make_shared<Core>()) {
  m_core->logger = logger ? std::move(logger) : Logger(&LogToStderr);
}

SleepInhibitor::~SleepInhibitor() { Release(); }

void SleepInhibitor::SetHeld(bool held) {
  Core& core = *m_core;
  if (!held) {
    core.wanted = false;
    core.failed = false;
    core.Drop();
    return;
  }
  if (core.wanted) return;  // held, asked for, or known to be unavailable
  core.wanted = true;
  // An answer on its way from an earlier request serves this one.
  if (core.pending || core.IsHeld()) return;
#if defined(__linux__)
  core.Start(m_core);
#else
  core.Start();
#endif
}

SleepInhibitor::State SleepInhibitor::GetState() const {
  const Core& core = *m_core;
  if (!core.wanted) return State::Released;
  if (core.IsHeld()) return State::Held;
  if (core.failed) return State::Unavailable;
  return State::Pending;
}

bool SleepInhibitor::IsRequestPending() const { return m_core->pending; }

int SleepInhibitor::GetRequestCount() const { return m_core->requests; }
