/*
 * Turns session and queue figures into the icons and texts the lists, the title and the status bar
 * show. Most of it works on plain values: a state picks an icon or a translatable text, and
 * FillPlaceholders puts the formatted figures in. Overloads without a separator fetch the user's
 * and pass it on. The functions at the end work on the live queue instead: one takes the queue's
 * lock itself, the others rely on the caller holding it, and the walk also records in each entry
 * the icon last reported.
 */
#include "ui/view_rows.h"

#include <wx/translation.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/download_item.h"
#include "core/session.h"
#include "core/states.h"
#include "settings/messages.h"
#include "sheets/sheet_message.h"
#include "ui/number_format.h"
#include "ui/progress_rules.h"
#include "ui/state_icons.h"
#include "ui/window_placement_rules.h"

int32_t GetSessionIcon(SessionState state, int32_t downloaded, int32_t failed, size_t queueLength) {
  switch (state) {
    case SessionWaiting:
      return IconWaiting;
    case SessionStarting:
      return IconStarting;
    case SessionRunning:
      return IconRunning;
    case SessionClosed:
      // The sign test comes before the cast, which would turn -1 into a huge count. An empty queue
      // with nothing downloaded counts as done.
      if (downloaded >= 0 && static_cast<size_t>(downloaded) == queueLength) return IconDone;
      // The division drops the remainder: with 25 downloaded the threshold is 2, so 3 failures
      // give the red icon and 2 the yellow one. Below 10 downloaded a single failure is enough for
      // red.
      return failed > downloaded / 10 ? IconManyFailed : IconSomeFailed;
    default:
      return IconPageReceiving;
  }
}

int32_t GetItemIcon(ItemState itemState) {
  switch (itemState) {
    case ItemWaiting:
      return IconWaiting;
    case ItemConnecting:
      return IconConnecting;
    case ItemReceiving:
      return IconRunning;
    case ItemParsing:
      return IconParsing;
    case ItemDone:
      return IconDone;
    case ItemFailed:
      return IconManyFailed;
    case ItemSkipped:
      return IconSomeFailed;
    case ItemNameClash:
      return IconNameClash;
    case ItemBroken:
      return IconSomeFailed;
    default:
      return IconWaiting;
  }
}

std::string LogMessageText(int32_t stringId, std::string_view argument) {
  if (stringId == IDS_FILE_DOWNLOADED && argument.size() > 8) {
    const size_t slash = argument.find('/', 8);
    if (slash != std::string_view::npos) argument.remove_prefix(slash);
  }
  const std::string text = ScreenMessageText(stringId);
  return text.empty() ? std::string() : FillPlaceholders(text, {argument});
}

std::string LogRowText(std::string_view timeText, int32_t stringId, std::string_view argument) {
  // The message is filled in before it becomes an argument here, so a "%s" inside a URL is not
  // taken for a placeholder.
  return FillPlaceholders("%s - %s", {timeText, LogMessageText(stringId, argument)});
}

std::string LogRowText(const LogRecord& record) {
  return LogRowText(FormatLogTime(record.time), record.stringId, record.argument);
}

std::string ViewText(const char* english) {
  // The lookup happens at run time with the literal itself as key, so a literal not marked for the
  // "view" context stays out of the extracted catalogue and shows in English.
  return std::string(wxGETTEXT_IN_CONTEXT("view", wxString::FromUTF8(english)).utf8_str());
}

StatusRow MakeStatusRow(ItemState itemState, std::string_view url, uint64_t bytes, bool bFile,
                        std::string_view groupSeparator) {
  switch (itemState) {
    case ItemConnecting:
      return {FillPlaceholders(ScreenMessageText(IDS_STATUS_CONNECTING), {url}),
              bFile ? IconFileConnecting : IconPageConnecting};
    case ItemReceiving: {
      // Capped before the cast, as a larger unsigned value would turn negative.
      const auto count = static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX));
      return {FillPlaceholders(ScreenMessageText(IDS_STATUS_RECEIVING),
                               {url, FormatCount(count, groupSeparator)}),
              bFile ? IconFileReceiving : IconPageReceiving};
    }
    case ItemParsing:
      return {FillPlaceholders(ScreenMessageText(IDS_STATUS_PARSING), {url}), IconParsing};
    default:
      // The icon is 0 here, which is also IconPageReceiving, so a caller has to tell an inactive
      // entry by its empty text.
      return {};
  }
}

StatusRow MakeStatusRow(ItemState itemState, std::string_view url, uint64_t bytes, bool bFile) {
  return MakeStatusRow(itemState, url, bytes, bFile, UserGroupSeparator());
}

RowDetails TransferDetails(uint64_t bytes, int64_t length, uint64_t bytesPerSecond,
                           std::string_view decimalSeparator) {
  RowDetails details;
  // A positive length also keeps the divisor given to Percent above zero; its result is
  // dereferenced below without a check.
  if (length > 0) {
    const auto size = static_cast<uint64_t>(length);
    details[0] = FillPlaceholders(ViewText(wxTRANSLATE_IN_CONTEXT("view", "of %s")),
                                  {FormatByteSize(size, decimalSeparator)});
    details[1] = std::to_string(*Percent(bytes, size)) + "%";
  }
  details[2] = FormatByteSize(bytesPerSecond, decimalSeparator) + "/s";
  return details;
}

RowDetails TransferDetails(uint64_t bytes, int64_t length, uint64_t bytesPerSecond) {
  return TransferDetails(bytes, length, bytesPerSecond, UserDecimalSeparator());
}

std::string ItemStateText(ItemState itemState) {
  switch (itemState) {
    case ItemWaiting:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Waiting"));
    case ItemConnecting:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Connecting"));
    case ItemReceiving:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Receiving"));
    case ItemParsing:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Parsing"));
    case ItemDone:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Done"));
    case ItemFailed:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Failed"));
    case ItemSkipped:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Skipped"));
    case ItemNameClash:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Name clash"));
    case ItemBroken:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Broken"));
  }
  // There is no default case, so a value outside the enumeration falls through to an empty text,
  // while GetItemIcon gives such a value the waiting icon.
  return std::string();
}

RowDetails EntryDetails(ItemState itemState, int64_t length, uint64_t bytes,
                        std::string_view localFile) {
  RowDetails details;
  details[0] = ItemStateText(itemState);
  if (length > 0) {
    details[1] = FormatByteSize(static_cast<uint64_t>(length));
  } else if (bytes > 0) {
    details[1] = FormatByteSize(bytes);
  }
  details[2] = localFile;
  return details;
}

std::string PhaseText(int32_t phase) {
  switch (static_cast<SessionPhase>(phase)) {
    case SessionPhase::Waiting:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Waiting"));
    case SessionPhase::Running:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Running"));
    case SessionPhase::Done:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Done"));
    case SessionPhase::Stopped:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Stopped"));
    case SessionPhase::Failed:
      return ViewText(wxTRANSLATE_IN_CONTEXT("view", "Failed"));
  }
  return std::string();
}

std::string ProgressBar(std::optional<int32_t> percent) {
  constexpr int kCells = 10;
  // Rounds down: 37 percent fills 3 cells and 99 percent 9, so the last cell fills only at 100. An
  // unknown percentage draws an empty bar.
  const int full = percent ? std::clamp(*percent, 0, 100) * kCells / 100 : 0;
  std::string bar;
  for (int i = 0; i < kCells; ++i) bar += i < full ? "\u2588" : "\u2591";
  return bar;
}

SessionCells MakeSessionCells(const SessionFigures& f) {
  SessionCells cells;
  cells.bytes = FormatByteSize(f.bytes);
  cells.bytesTip =
      FillPlaceholders(ViewText(wxTRANSLATE_IN_CONTEXT("view", "%s bytes")),
                       {FormatCount(static_cast<int64_t>(std::min<uint64_t>(f.bytes, INT64_MAX)))});
  const SessionPhase phase = PhaseOfSession(f.stateValue, f.stopped, f.downloaded, f.failed);
  cells.state = PhaseText(static_cast<int32_t>(phase)) + "  " + std::to_string(f.downloaded) +
                " / " + std::to_string(f.skipped) + " / " + std::to_string(f.failed);
  // Widened before adding, so that three large 32-bit counters cannot overflow. Skipped and failed
  // entries count as processed, so the bar can fill up without everything having been downloaded.
  const int64_t done = int64_t{f.downloaded} + f.skipped + f.failed;
  const std::optional<int32_t> percent =
      Percent(static_cast<uint64_t>(std::max<int64_t>(done, 0)), f.queueLength);
  // The figures first: a narrow cell cuts the bar, not them.
  cells.progress =
      FillPlaceholders(
          ViewText(wxTRANSLATE_IN_CONTEXT("view", "%s of %s")),
          {FormatCount(done),
           FormatCount(static_cast<int64_t>(std::min<uint64_t>(f.queueLength, INT64_MAX)))}) +
      "  " + ProgressBar(percent);
  if (phase == SessionPhase::Running) cells.speed = FormatByteSize(f.bytesPerSecond) + "/s";
  if (f.startTime > 0) {
    // A session without an end time is measured up to now, so its elapsed time grows with each
    // refresh: started at 100, now 160, gives 60 seconds.
    const int64_t end = f.endTime > 0 ? f.endTime : f.now;
    cells.elapsed = FormatElapsed(end - f.startTime);
  }
  return cells;
}

std::string WindowTitle(int32_t running, int64_t done, int64_t known) {
  if (running <= 0) return "Netgarner";
  // The figures are filled in by position, so a translation has to keep running, done and known in
  // this order.
  return FillPlaceholders(
      ViewText(wxTRANSLATE_IN_CONTEXT("view", "Netgarner - %s running, %s of %s files")),
      {FormatCount(running), FormatCount(done), FormatCount(known)});
}

std::string TotalsText(int64_t files, uint64_t bytes) {
  return FillPlaceholders(ScreenMessageText(IDS_TOTALS),
                          {FormatCount(files), FormatByteSize(bytes)});
}

std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(text.size() + 64);
  auto arg = args.begin();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t at = text.find("%s", pos);
    // Surplus placeholders stay in the text as they are, and surplus arguments are dropped.
    if (at == std::string_view::npos || arg == args.end()) break;
    out.append(text.substr(pos, at - pos));
    out.append(*arg++);
    // The search goes on in the template, not in the output, so inserted text is not scanned
    // again: "%s of %s" with "a%s" and "b" gives "a%s of b".
    pos = at + 2;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

std::vector<CRefHolder<CDownloadItem>> SessionTransfers(CSession& session) {
  // Every active entry of the queue: the ones taken ahead of their turn are connecting too.
  std::vector<CRefHolder<CDownloadItem>> transfers;
  // The lock covers the walk and the taking of the references; the holders then keep the entries
  // alive for the caller after it is released.
  CSession::Guard queue(session.m_csQueue);
  for (CDownloadItem* item : session.m_queue) {
    if (item->IsActive()) transfers.emplace_back(item);
  }
  return transfers;
}

int64_t CurrentItemLimit(size_t queueLength, bool usePriorityFilter) {
  // Signed on purpose: a queue of 4 with the filter on gives -6, below every position, where
  // unsigned arithmetic would wrap to a huge limit.
  return static_cast<int64_t>(queueLength) - (usePriorityFilter ? 10 : 1);
}

void WalkFilesQueue(const std::vector<CDownloadItem*>& queue, bool usePriorityFilter,
                    int32_t& currentItem, std::vector<int32_t>& changedRows) {
  changedRows.clear();
  const int64_t limit = CurrentItemLimit(queue.size(), usePriorityFilter);
  for (size_t r = 0; r < queue.size(); ++r) {
    CDownloadItem& item = *queue[r];
    // Read once, so that the icon and the test for an active entry below judge the same state even
    // if it changes meanwhile.
    const ItemState state = item.m_nState.Get();
    const int32_t icon = GetItemIcon(state);
    if (icon != item.m_nIconIndex.Get()) {
      // Once stored, the change is not reported by the next walk, so the caller must redraw the
      // rows it gets now.
      item.m_nIconIndex = icon;
      changedRows.push_back(static_cast<int32_t>(r));
    }
    if ((state == ItemConnecting || state == ItemReceiving || state == ItemParsing) &&
        static_cast<int64_t>(r) < limit) {
      // Later positions overwrite earlier ones. With 12 entries and the filter on the limit is 2,
      // so only positions 0 and 1 can become current.
      currentItem = static_cast<int32_t>(r);
    }
  }
}

int32_t OldestInFlightPosition(const std::vector<CDownloadItem*>& queue, bool usePriorityFilter,
                               const CDownloadItem* oldest) {
  // Compares addresses only and does not look into the entry, so null or an entry that has left
  // the queue is simply not found.
  const auto at = std::find(queue.begin(), queue.end(), oldest);
  const int64_t position = at - queue.begin();
  if (at == queue.end() || position >= CurrentItemLimit(queue.size(), usePriorityFilter)) return -1;
  return static_cast<int32_t>(position);
}
