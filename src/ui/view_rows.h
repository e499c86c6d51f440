// What the rows of the two list views show, as functions on plain values so that every rule
// can be checked without a window: the state icons, the log and status row texts, the totals
// line, and the Files-mode refresh walk with its current position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// The session list's column widths as "Columns" holds them ("%d,%d,%d"): three integers read as
// sscanf reads them (blanks before each, a sign, digits, the commas right after the numbers, the
// rest ignored); anything else, or a number outside 32 bits, gives the defaults 300, 100, 100.
struct SessionColumnWidths {
  int32_t item = 300;
  int32_t files = 100;
  int32_t bytes = 100;
  bool operator==(const SessionColumnWidths&) const = default;
};
inline constexpr const char* kSessionColumnsDefault = "300,100,100";
SessionColumnWidths ParseSessionColumns(std::string_view text);
std::string FormatSessionColumns(const SessionColumnWidths& widths);
