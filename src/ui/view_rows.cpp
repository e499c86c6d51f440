#include "ui/view_rows.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/download_item.h"
#include "core/session.h"
#include "core/states.h"
#include "settings/messages.h"
#include "sheets/sheet_message.h"
#include "ui/number_format.h"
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
      if (downloaded >= 0 && static_cast<size_t>(downloaded) == queueLength) return IconDone;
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
  return FillPlaceholders("%s - %s", {timeText, LogMessageText(stringId, argument)});
}

std::string LogRowText(const LogRecord& record) {
  return LogRowText(FormatLogTime(record.time), record.stringId, record.argument);
}

StatusRow MakeStatusRow(ItemState itemState, std::string_view url, uint64_t bytes, bool bFile,
                        std::string_view groupSeparator) {
  switch (itemState) {
    case ItemConnecting:
      return {FillPlaceholders(ScreenMessageText(IDS_STATUS_CONNECTING), {url}),
              bFile ? IconFileConnecting : IconPageConnecting};
    case ItemReceiving: {
      const auto count = static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX));
      return {FillPlaceholders(ScreenMessageText(IDS_STATUS_RECEIVING),
                               {url, FormatCount(count, groupSeparator)}),
              bFile ? IconFileReceiving : IconPageReceiving};
    }
    case ItemParsing:
      return {FillPlaceholders(ScreenMessageText(IDS_STATUS_PARSING), {url}), IconParsing};
    default:
      return {};
  }
}

StatusRow MakeStatusRow(ItemState itemState, std::string_view url, uint64_t bytes, bool bFile) {
  return MakeStatusRow(itemState, url, bytes, bFile, UserGroupSeparator());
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
    if (at == std::string_view::npos || arg == args.end()) break;
    out.append(text.substr(pos, at - pos));
    out.append(*arg++);
    pos = at + 2;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

int64_t CurrentItemLimit(size_t queueLength, bool usePriorityFilter) {
  return static_cast<int64_t>(queueLength) - (usePriorityFilter ? 10 : 1);
}

void WalkFilesQueue(const std::vector<CDownloadItem*>& queue, bool usePriorityFilter,
                    int32_t& currentItem, std::vector<int32_t>& changedRows) {
  changedRows.clear();
  const int64_t limit = CurrentItemLimit(queue.size(), usePriorityFilter);
  for (size_t r = 0; r < queue.size(); ++r) {
    CDownloadItem& item = *queue[r];
    const ItemState state = item.m_nState.Get();
    const int32_t icon = GetItemIcon(state);
    if (icon != item.m_nIconIndex.Get()) {
      item.m_nIconIndex = icon;
      changedRows.push_back(static_cast<int32_t>(r));
    }
    if ((state == ItemConnecting || state == ItemReceiving || state == ItemParsing) &&
        static_cast<int64_t>(r) < limit) {
      currentItem = static_cast<int32_t>(r);
    }
  }
}

SessionColumnWidths ParseSessionColumns(std::string_view text) {
  int32_t values[3] = {};
  if (!ScanCommaInts(text, values, 3)) return {};
  return {values[0], values[1], values[2]};
}

std::string FormatSessionColumns(const SessionColumnWidths& widths) {
  char text[48];
  std::snprintf(text, sizeof text, "%d,%d,%d", static_cast<int>(widths.item),
                static_cast<int>(widths.files), static_cast<int>(widths.bytes));
  return text;
}
