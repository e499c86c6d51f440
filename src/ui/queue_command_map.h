// The desktop program's ids for the queue view's commands and modes, mapped onto the window-free
// names the update rules are written in.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/command_ids.h"
#include "ui/queue_command_rules.h"

struct QueueCommandIdEntry {
  int32_t designId;
  QueueCommand command;
};

inline constexpr QueueCommandIdEntry kQueueCommandIds[] = {
    {ID_EDIT_DELETE, QueueCommand::Delete},
    {ID_POPUP_DOWNLOADNOW, QueueCommand::DownloadNow},
    {ID_POPUP_MOVETOTOP, QueueCommand::MoveToTop},
    {ID_POPUP_MOVETOBOTTOM, QueueCommand::MoveToBottom},
    {ID_POPUP_RANDOMIZE, QueueCommand::Randomize},
    {ID_EDIT_COPY, QueueCommand::CopyUrl},
    {ID_POPUP_OPENURL, QueueCommand::OpenUrl},
    {ID_POPUP_IGNOREFILENAME, QueueCommand::IgnoreFilename},
    {ID_POPUP_IGNOREDOMAIN, QueueCommand::IgnoreDomain},
    {ID_POPUP_GOTOCURRENT, QueueCommand::GotoCurrent},
};

// The queue command of a command id (see command_ids.h), or none for another command.
constexpr std::optional<QueueCommand> QueueCommandOf(int32_t designId) {
  for (const QueueCommandIdEntry& e : kQueueCommandIds) {
    if (e.designId == designId) return e.command;
  }
  return std::nullopt;
}

// The mode of a view-mode id (ID_VIEW_LOGS, ID_VIEW_STATUS, ID_VIEW_FILES), or none.
constexpr std::optional<QueueViewMode> QueueViewModeOf(int32_t viewMode) {
  switch (viewMode) {
    case ID_VIEW_LOGS:
      return QueueViewMode::Logs;
    case ID_VIEW_STATUS:
      return QueueViewMode::Status;
    case ID_VIEW_FILES:
      return QueueViewMode::Files;
    default:
      return std::nullopt;
  }
}

// The update rule of a command id in a view mode; false for ids that are no queue command.
inline bool QueueCommandIdEnabled(int32_t designId, int32_t viewMode, size_t selectedRows) {
  const std::optional<QueueCommand> command = QueueCommandOf(designId);
  const std::optional<QueueViewMode> mode = QueueViewModeOf(viewMode);
  return command && mode && QueueCommandEnabled(*command, *mode, selectedRows);
}
