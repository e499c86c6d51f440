// A session's politeness towards each server: when the next request to a host may start, from
// the pause between two requests' starts and from a wait the host asked for with Retry-After.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class CDownloadItem;
class CSession;
class Transfer;

// Times come from the platform clock's tick count, so tests can drive them; waits sleep through
// it in short slices and give up as soon as the caller's stop test says so. Any thread: the
// transfers of one session share one pacer.
class HostPacer {
 public:
  using StopTest = std::function<bool()>;

  // How often a wait looks at its stop test, in milliseconds.
  static constexpr uint32_t kWaitSliceMs = 50;

  // Waits until a request to host may start, then notes that it starts now: pauseMs after the
  // last start noted for the host, and not before a hold on it ends. False, noting nothing, when
  // stopped() turns true first. Host names compare without regard to case.
  bool WaitForTurn(std::string_view host, uint32_t pauseMs, const StopTest& stopped);
  // Without waiting: notes a start and gives true when a request to host may start now, else
  // gives false and, in wait, the milliseconds until it may (a transfer started ahead of its
  // entry's turn asks this way and leaves the host alone meanwhile).
  bool TryTurn(std::string_view host, uint32_t pauseMs, uint32_t* wait = nullptr);
  // No request to host starts within delayMs from now. A hold never shortens one in force.
  void Hold(std::string_view host, uint32_t delayMs);

 private:
  struct HostTimes {
    uint32_t lastStart = 0;
    uint32_t holdUntil = 0;
    bool started = false;
    bool held = false;
  };
  // Milliseconds until a request to the host may start; 0 when it may start now.
  static uint32_t Remaining(const HostTimes& times, uint32_t pauseMs, uint32_t now);

  std::mutex m_lock;
  std::unordered_map<std::string, HostTimes> m_hosts;
};

// The fetch's two calls. Before a request to host is sent: waits for its turn under the
// session's PauseBetweenRequests; false when the session was stopped or the entry skipped
// meanwhile.
bool WaitForHostTurn(HostPacer& pacer, CDownloadItem& item, CSession& session,
                     const std::string& host);
// The same without waiting, for a transfer started ahead of its entry's turn: true when its
// request may go to host now (the turn is taken then).
bool TakeHostTurnNow(HostPacer& pacer, const CSession& session, const std::string& host);
// After the answer: with HonorRetryAfter set, a 429 or 503 carrying a Retry-After of at most
// kMaxRetryAfterSeconds holds the host for that long. A longer or unreadable one holds nothing.
void NoteRetryAfter(HostPacer& pacer, CSession& session, const std::string& host,
                    const Transfer& transfer);
