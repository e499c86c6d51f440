// When the log and queue view's commands are enabled, without the window: the view's update
// handlers ask here, and the desktop program maps its command ids and view modes onto these.
#pragma once

#include <cstddef>
#include <cstdint>

// The view's three modes.
enum class QueueViewMode : int32_t { Logs, Status, Files };

// The commands of the queue menu (Delete and Copy URL also come from the Edit menu and keys).
enum class QueueCommand : int32_t {
  Delete,
  DownloadNow,
  MoveToTop,
  MoveToBottom,
  Randomize,
  CopyUrl,
  OpenUrl,
  IgnoreFilename,
  IgnoreDomain,
  GotoCurrent,
};

// Delete: in the Status and Files modes with a row selected. Goto Current: in the Files mode.
// Every other command: in the Files mode with a row selected (Randomize too, though it does not
// use the selection).
[[nodiscard]] bool QueueCommandEnabled(QueueCommand command, QueueViewMode mode,
                                       size_t selectedRows);
