// Window-free rules of the two list views' progress display and of the log view's selection:
// rows found again by what they show, the speed over the last seconds, the session list's state,
// progress, elapsed time and order, the column widths as stored, and the window title's counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- rows kept by what they show ----

// The rows that show the keys now (rowKeys[r] is what row r shows), ascending; keys no row
// shows any more are left out.
std::vector<long> RowsOfKeys(const std::vector<uintptr_t>& rowKeys,
                             const std::vector<uintptr_t>& keys);

// The log view shows its records newest first: with n rows, row r shows record n - 1 - r.
// Nothing (empty) for a row or a record outside the n rows.
std::optional<size_t> LogRecordOfRow(long rowCount, long row);
std::optional<long> LogRowOfRecord(long rowCount, size_t record);

// ---- speed ----

// Bytes per second over the last few seconds, from samples of a growing byte count.
class SpeedMeter {
 public:
  static constexpr uint32_t kWindowMs = 5000;

  // A sample: the count at a time (milliseconds of a steady clock). A count below the last one
  // (the transfer began again) starts the meter afresh.
  void Add(uint64_t timeMs, uint64_t bytes);
  // 0 until two samples at least 1/4 s apart lie in the window.
  uint64_t BytesPerSecond() const;

 private:
  struct Sample {
    uint64_t timeMs;
    uint64_t bytes;
  };
  std::deque<Sample> m_samples;
};

// True when the file lies inside the folder once both are resolved (symbolic links, "..");
// false for the folder itself, a file outside it, and an empty or unreadable path.
bool ResolvesInsideFolder(const std::string& file, const std::string& folder);

// ---- the session list ----

// What the State column says, by the session's state and its stop flag.
enum class SessionPhase : int32_t { Waiting, Running, Done, Stopped, Failed };
// stateValue: the session's state number (SessionNew 0 ... SessionRemoving 6). A closed
// session that was stopped is Stopped; closed with failures and nothing downloaded, Failed;
// otherwise Done. New, waiting and starting sessions wait; running and removing ones run.
SessionPhase PhaseOfSession(int32_t stateValue, bool stopped, int32_t downloaded, int32_t failed);

// Percent of known, 0 to 100, rounded down; empty when nothing is known (known 0).
std::optional<int32_t> Percent(uint64_t done, uint64_t known);

// Elapsed seconds as "m:ss" under an hour, else "h:mm:ss".
std::string FormatElapsed(int64_t seconds);

// The session list's columns, in the order they stand.
enum class SessionColumn : int32_t { Item, Files, Bytes, State, Progress, Speed, Elapsed, Folder };
inline constexpr size_t kSessionColumnCount = 8;
// Default widths in pixels, by column.
inline constexpr int32_t kSessionColumnDefaults[kSessionColumnCount] = {300, 100, 100, 140,
                                                                        170, 90,  70,  200};

// The widths stored as "Columns": comma-separated integers read as sscanf reads "%d,%d,...".
// The older three-width form still reads; the columns it does not name take their defaults. A
// text whose first three numbers cannot be read gives the defaults of all.
std::vector<int32_t> ParseColumnWidths(std::string_view text);
// The same, empty when the text does not give three widths at least.
std::optional<std::vector<int32_t>> ReadColumnWidths(std::string_view text);
// "%d,%d,..." of all widths.
std::string FormatColumnWidths(const std::vector<int32_t>& widths);

// One session as the list sorts it.
struct SessionSortKey {
  int32_t id = 0;
  std::string url;
  int64_t processed = 0;
  int64_t known = 0;  // the queue's length
  uint64_t bytes = 0;
  int32_t phase = 0;
  uint64_t progressPermille = 0;
  uint64_t speed = 0;
  int64_t elapsed = 0;
  std::string folder;
};
// Negative, zero or positive as a sorts before, with or after b by that column, ascending; ties
// by id, so the order is total.
int CompareSessions(const SessionSortKey& a, const SessionSortKey& b, SessionColumn column);
