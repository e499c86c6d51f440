#include "fetch/host_pacer.h"

#include <algorithm>
#include <optional>

#include "core/download_item.h"
#include "core/session.h"
#include "fetch/retry_after.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/transfer.h"

namespace {

// Milliseconds from now until at; 0 when at has come. The tick count wraps, so the difference
// is read as signed: the times compared here lie well within 24 days of each other.
uint32_t Until(uint32_t at, uint32_t now) {
  const auto ahead = static_cast<int32_t>(at - now);
  return ahead > 0 ? static_cast<uint32_t>(ahead) : 0;
}

}  // namespace

uint32_t HostPacer::Remaining(const HostTimes& times, uint32_t pauseMs, uint32_t now) {
  uint32_t wait = 0;
  if (times.started && pauseMs > 0) wait = Until(times.lastStart + pauseMs, now);
  if (times.held) wait = std::max(wait, Until(times.holdUntil, now));
  return wait;
}

bool HostPacer::TryTurn(std::string_view host, uint32_t pauseMs, uint32_t* wait) {
  const std::string key = AsciiLowerCopy(host);
  std::lock_guard lock(m_lock);
  const uint32_t now = GetClock().TickCount();
  auto found = m_hosts.find(key);
  if (found == m_hosts.end()) {
    // Nothing to keep for a host that is neither paced nor held.
    if (pauseMs == 0) return true;
    found = m_hosts.emplace(key, HostTimes{}).first;
  }
  HostTimes& times = found->second;
  const uint32_t remaining = Remaining(times, pauseMs, now);
  if (wait) *wait = remaining;
  if (remaining > 0) return false;
  // Checked and noted under one lock: of several transfers waiting for one host, exactly one
  // takes each turn.
  times.lastStart = now;
  times.started = true;
  times.held = false;
  return true;
}

bool HostPacer::WaitForTurn(std::string_view host, uint32_t pauseMs, const StopTest& stopped) {
  Clock& clock = GetClock();
  for (;;) {
    if (stopped && stopped()) return false;
    uint32_t wait = 0;
    if (TryTurn(host, pauseMs, &wait)) return true;
    clock.Sleep(std::min(wait, kWaitSliceMs));
  }
}

void HostPacer::Hold(std::string_view host, uint32_t delayMs) {
  std::lock_guard lock(m_lock);
  const uint32_t until = GetClock().TickCount() + delayMs;
  HostTimes& times = m_hosts[AsciiLowerCopy(host)];
  if (times.held && static_cast<int32_t>(times.holdUntil - until) >= 0) return;
  times.holdUntil = until;
  times.held = true;
}

bool WaitForHostTurn(HostPacer& pacer, CDownloadItem& item, CSession& session,
                     const std::string& host) {
  const int32_t pause = session.m_settings.PauseBetweenRequests;
  return pacer.WaitForTurn(host, static_cast<uint32_t>(std::max(pause, 0)), [&item, &session] {
    return session.m_bStop.Get() || item.m_bAborted.Get();
  });
}

bool TakeHostTurnNow(HostPacer& pacer, const CSession& session, const std::string& host) {
  const int32_t pause = session.m_settings.PauseBetweenRequests;
  return pacer.TryTurn(host, static_cast<uint32_t>(std::max(pause, 0)));
}

void NoteRetryAfter(HostPacer& pacer, CSession& session, const std::string& host,
                    const Transfer& transfer) {
  if (!session.m_settings.HonorRetryAfter) return;
  const int32_t status = transfer.StatusCode();
  if (status != 429 && status != 503) return;
  const std::optional<std::string_view> value = RetryAfterHeader(transfer.RawHeaders());
  if (!value) return;
  const std::optional<int64_t> seconds = ParseRetryAfter(*value, GetClock().Now());
  if (!seconds || *seconds > kMaxRetryAfterSeconds) return;
  pacer.Hold(host, static_cast<uint32_t>(*seconds * 1000));
}
