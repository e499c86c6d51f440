// What the rows of the two list views show, as functions on plain values so that every rule
// can be checked without a window: the state icons, the log and status row texts, the totals
// line, and the Files-mode refresh walk with its current position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ref_counted.h"
#include "core/states.h"

class CDownloadItem;
class CSession;
struct LogRecord;

// The session list's icon by session state and counters; 0 (IconPageReceiving) means "leave the
// row's icon as it is".
int32_t GetSessionIcon(SessionState state, int32_t downloaded, int32_t failed, size_t queueLength);

// A queue entry's icon in Files mode by its state (1 for a value that is no state).
int32_t GetItemIcon(ItemState itemState);

// The message of a log record: the catalogue's text with the argument for its "%s". For the
// success message (131) the argument is cut to its part from the first '/' at index 8 or later,
// so that a URL shows as its path.
std::string LogMessageText(int32_t stringId, std::string_view argument);
// A log row: the time text and the message joined by "%s - %s".
std::string LogRowText(std::string_view timeText, int32_t stringId, std::string_view argument);
// The same with the record's local time ("%X").
std::string LogRowText(const LogRecord& record);

// A text of the views in the user's language (the catalogue's "view" context), as UTF-8. The
// English literals are marked for the catalogue with wxTRANSLATE_IN_CONTEXT("view", ...).
std::string ViewText(const char* english);

// A row of the transfers view (Status mode): text and icon by the entry's state.
struct StatusRow {
  std::string text;
  int32_t icon = 0;
};
// For an active state (connecting, receiving, parsing); other states give an empty text.
// groupSeparator: as FormatCount takes it.
StatusRow MakeStatusRow(ItemState itemState, std::string_view url, uint64_t bytes, bool bFile,
                        std::string_view groupSeparator);
// The same with the user's grouping separator.
StatusRow MakeStatusRow(ItemState itemState, std::string_view url, uint64_t bytes, bool bFile);

// The columns beside a row's text in Status and Files modes.
using RowDetails = std::array<std::string, 3>;
// A transfer: the announced size, the percent received of it (both empty when none was
// announced) and the speed, as FormatByteSize gives sizes with that decimal separator.
RowDetails TransferDetails(uint64_t bytes, int64_t length, uint64_t bytesPerSecond,
                           std::string_view decimalSeparator);
RowDetails TransferDetails(uint64_t bytes, int64_t length, uint64_t bytesPerSecond);

// An entry state's name ("Waiting", "Done", ...), in the user's language.
std::string ItemStateText(ItemState itemState);
// A queue entry beside its URL: its state, its size once known (the announced length, else the
// bytes received once there are any) and its local file once saved.
RowDetails EntryDetails(ItemState itemState, int64_t length, uint64_t bytes,
                        std::string_view localFile);

// The session list's cells beside the URL, for one session.
struct SessionCells {
  std::string bytes;     // FormatByteSize
  std::string bytesTip;  // the exact figure, for the tool tip
  std::string state;     // the phase and "downloaded / skipped / failed"
  std::string progress;  // "done of known" and a bar
  std::string speed;     // while running
  std::string elapsed;   // once started
};
struct SessionFigures {
  int32_t stateValue = 0;
  bool stopped = false;
  int32_t downloaded = 0, skipped = 0, failed = 0;
  uint64_t queueLength = 0;
  uint64_t bytes = 0;
  uint64_t bytesPerSecond = 0;
  int64_t startTime = 0, endTime = 0, now = 0;  // calendar seconds; 0: not yet
};
SessionCells MakeSessionCells(const SessionFigures& figures);
// A phase's name in the user's language.
std::string PhaseText(int32_t phase);
// The bar of a progress cell: ten cells of full and light blocks.
std::string ProgressBar(std::optional<int32_t> percent);

// The main window's title: "Netgarner", and while sessions run their number and the entries done
// of those known.
std::string WindowTitle(int32_t running, int64_t done, int64_t known);

// The text of message 160 with the run's totals (FormatCount, FormatByteSize).
std::string TotalsText(int64_t files, uint64_t bytes);

// Replaces the "%s" of the text one after the other by the arguments; an argument's own "%s"
// is left alone.
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> args);

// The transfers Status mode shows, each held: the active entries (connecting, receiving,
// parsing) of the session's queue, in queue order. Takes the session's m_csQueue.
std::vector<CRefHolder<CDownloadItem>> SessionTransfers(CSession& session);

// The queue positions below which an active entry becomes "Goto Current"'s position: n - 1, or
// n - 10 with UsePriorityFilter on.
int64_t CurrentItemLimit(size_t queueLength, bool usePriorityFilter);

// The Files-mode refresh walk over a queue (the caller holds its m_csQueue, on the user-interface
// thread): every entry whose icon differs from the one last drawn (m_nIconIndex) gets the new one
// stored and its position added to changedRows (cleared first); currentItem becomes the last
// active position below CurrentItemLimit and keeps its value when there is none.
void WalkFilesQueue(const std::vector<CDownloadItem*>& queue, bool usePriorityFilter,
                    int32_t& currentItem, std::vector<int32_t>& changedRows);

// With several entries in flight the oldest of them is the current one: its queue position when
// that is below CurrentItemLimit, else -1 (also when the queue no longer holds it). The caller
// holds the queue's m_csQueue.
int32_t OldestInFlightPosition(const std::vector<CDownloadItem*>& queue, bool usePriorityFilter,
                               const CDownloadItem* oldest);
