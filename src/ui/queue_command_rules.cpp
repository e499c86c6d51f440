#include "ui/queue_command_rules.h"

bool QueueCommandEnabled(QueueCommand command, QueueViewMode mode, size_t selectedRows) {
  switch (command) {
    case QueueCommand::Delete:
      return mode != QueueViewMode::Logs && selectedRows > 0;
    case QueueCommand::GotoCurrent:
      return mode == QueueViewMode::Files;
    case QueueCommand::DownloadNow:
    case QueueCommand::MoveToTop:
    case QueueCommand::MoveToBottom:
    case QueueCommand::Randomize:
    case QueueCommand::CopyUrl:
    case QueueCommand::OpenUrl:
    case QueueCommand::IgnoreFilename:
    case QueueCommand::IgnoreDomain:
      return mode == QueueViewMode::Files && selectedRows > 0;
  }
  return false;
}
