#include "ui/progress_rules.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "ui/window_placement_rules.h"

std::vector<long> RowsOfKeys(const std::vector<uintptr_t>& rowKeys,
                             const std::vector<uintptr_t>& keys) {
  std::vector<long> rows;
  if (keys.empty()) return rows;
  std::unordered_map<uintptr_t, long> wanted;
  for (uintptr_t key : keys) wanted.emplace(key, -1);
  for (size_t r = 0; r < rowKeys.size(); ++r) {
    auto it = wanted.find(rowKeys[r]);
    if (it != wanted.end() && it->second < 0) {
      it->second = static_cast<long>(r);
      rows.push_back(static_cast<long>(r));
    }
  }
  return rows;
}

std::optional<size_t> LogRecordOfRow(long rowCount, long row) {
  if (row < 0 || row >= rowCount) return std::nullopt;
  return static_cast<size_t>(rowCount - 1 - row);
}

std::optional<long> LogRowOfRecord(long rowCount, size_t record) {
  if (rowCount <= 0 || record >= static_cast<size_t>(rowCount)) return std::nullopt;
  return rowCount - 1 - static_cast<long>(record);
}

void SpeedMeter::Add(uint64_t timeMs, uint64_t bytes) {
  if (!m_samples.empty() && (bytes < m_samples.back().bytes || timeMs < m_samples.back().timeMs))
    m_samples.clear();
  m_samples.push_back({timeMs, bytes});
  // One sample older than the window stays, so that the window is covered whole.
  while (m_samples.size() > 2 && timeMs - m_samples[1].timeMs >= kWindowMs) m_samples.pop_front();
}

uint64_t SpeedMeter::BytesPerSecond() const {
  if (m_samples.size() < 2) return 0;
  const Sample& first = m_samples.front();
  const Sample& last = m_samples.back();
  const uint64_t span = last.timeMs - first.timeMs;
  if (span < 250) return 0;
  return (last.bytes - first.bytes) * 1000 / span;
}

bool ResolvesInsideFolder(const std::string& file, const std::string& folder) {
  if (file.empty() || folder.empty()) return false;
  std::error_code ec;
  const std::filesystem::path f = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  const std::filesystem::path d = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  auto fi = f.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
    // A trailing separator of the folder reads as an empty last part.
    if (di->empty() && std::next(di) == d.end()) break;
    if (fi == f.end() || *fi != *di) return false;
  }
  return fi != f.end() && !fi->empty();
}

SessionPhase PhaseOfSession(int32_t stateValue, bool stopped, int32_t downloaded, int32_t failed) {
  switch (stateValue) {
    case 3:  // SessionRunning
    case 6:  // SessionRemoving
      return SessionPhase::Running;
    case 5:  // SessionClosed
      if (stopped) return SessionPhase::Stopped;
      if (downloaded == 0 && failed > 0) return SessionPhase::Failed;
      return SessionPhase::Done;
    default:
      return SessionPhase::Waiting;
  }
}

std::optional<int32_t> Percent(uint64_t done, uint64_t known) {
  if (known == 0) return std::nullopt;
  if (done >= known) return 100;
  // done < known here; for a huge known the unit is cut first, so that no product overflows.
  const uint64_t percent = known > UINT64_MAX / 100 ? done / (known / 100) : done * 100 / known;
  return static_cast<int32_t>(std::min<uint64_t>(99, percent));
}

std::string FormatElapsed(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[48];
  const long long h = seconds / 3600;
  const int m = static_cast<int>(seconds / 60 % 60);
  const int s = static_cast<int>(seconds % 60);
  if (h == 0) {
    std::snprintf(text, sizeof text, "%d:%02d", m, s);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", h, m, s);
  }
  return text;
}

std::optional<std::vector<int32_t>> ReadColumnWidths(std::string_view text) {
  std::vector<int32_t> widths(std::begin(kSessionColumnDefaults), std::end(kSessionColumnDefaults));
  int32_t values[kSessionColumnCount] = {};
  // The longest prefix of numbers that reads, from all of them down to the three of old.
  for (size_t count = kSessionColumnCount; count >= 3; --count) {
    if (ScanCommaInts(text, values, count)) {
      std::copy(values, values + count, widths.begin());
      return widths;
    }
  }
  return std::nullopt;
}

std::vector<int32_t> ParseColumnWidths(std::string_view text) {
  return ReadColumnWidths(text).value_or(
      std::vector<int32_t>(std::begin(kSessionColumnDefaults), std::end(kSessionColumnDefaults)));
}

std::string FormatColumnWidths(const std::vector<int32_t>& widths) {
  std::string text;
  for (int32_t w : widths) {
    if (!text.empty()) text += ',';
    text += std::to_string(w);
  }
  return text;
}

namespace {

template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int CompareSessions(const SessionSortKey& a, const SessionSortKey& b, SessionColumn column) {
  int c = 0;
  switch (column) {
    case SessionColumn::Item:
      c = Order(a.url, b.url);
      break;
    case SessionColumn::Files:
      c = Order(a.processed, b.processed);
      break;
    case SessionColumn::Bytes:
      c = Order(a.bytes, b.bytes);
      break;
    case SessionColumn::State:
      c = Order(a.phase, b.phase);
      break;
    case SessionColumn::Progress:
      c = Order(a.progressPermille, b.progressPermille);
      break;
    case SessionColumn::Speed:
      c = Order(a.speed, b.speed);
      break;
    case SessionColumn::Elapsed:
      c = Order(a.elapsed, b.elapsed);
      break;
    case SessionColumn::Folder:
      c = Order(a.folder, b.folder);
      break;
  }
  return c != 0 ? c : Order(a.id, b.id);
}
