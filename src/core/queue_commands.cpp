#include "core/queue_commands.h"

#include <algorithm>

#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/session.h"
#include "core/states.h"

namespace {

std::vector<size_t> Normalized(std::vector<size_t> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// The selected positions whose entries are not active, ascending. The caller holds m_csQueue.
std::vector<size_t> MovablePositions(const CSession& session, const std::vector<size_t>& rows)
    REQUIRES(session.m_csQueue) {
  std::vector<size_t> positions;
  for (size_t at : SelectedPositions(session, rows, QueueRows::Files)) {
    if (!session.m_queue[at]->IsActive()) positions.push_back(at);
  }
  return positions;
}

}  // namespace

std::vector<size_t> SelectedPositions(const CSession& session, const std::vector<size_t>& rows,
                                      QueueRows mode) {
  const std::vector<size_t> wanted = Normalized(rows);
  const CSession::Queue& queue = session.m_queue;
  std::vector<size_t> positions;
  if (mode == QueueRows::Files) {
    for (size_t row : wanted) {
      if (row >= queue.size()) break;
      positions.push_back(row);
    }
    return positions;
  }
  // Status rows count the active entries only. The states are read once each, under the queue
  // lock, so a row means the entry that was active when the command ran.
  size_t next = 0;    // into wanted
  size_t active = 0;  // rows seen so far
  for (size_t at = 0; at < queue.size() && next < wanted.size(); ++at) {
    if (!queue[at]->IsActive()) continue;
    if (active == wanted[next]) {
      positions.push_back(at);
      ++next;
    }
    ++active;
  }
  return positions;
}

size_t DeleteEntries(CSession& session, const std::vector<size_t>& rows, QueueRows mode) {
  size_t removed = 0;
  {
    // The session lock keeps the worker from withdrawing a transfer while it is being aborted.
    CSession::Guard lock(session.m_csSession);
    CSession::Guard queue(session.m_csQueue);
    const std::vector<size_t> positions = SelectedPositions(session, rows, mode);
    for (size_t at : positions) {
      bool aborted = false;
      session.m_queue[at]->Abort(aborted);
    }
    // The queue's reference goes; the worker's own reference, if it has the entry, stays.
    session.EraseItems(positions);
    removed = positions.size();
  }
  PostToFrame(WM_APP_TICKNOW, 0, 0);
  return removed;
}

void DownloadNow(CSession& session, const std::vector<size_t>& rows) {
  CSession::Guard queue(session.m_csQueue);
  session.m_settings.PriorityPending = true;
  for (size_t at : SelectedPositions(session, rows, QueueRows::Files)) {
    session.m_queue[at]->m_nPriority = PriorityDownloadNow;
  }
}

size_t MoveToTop(CSession& session, const std::vector<size_t>& rows) {
  CSession::Guard queue(session.m_csQueue);
  std::vector<size_t> positions = MovablePositions(session, rows);
  // Each entry in queue order goes to the head in turn, so the last one ends up first.
  std::reverse(positions.begin(), positions.end());
  session.GatherItems(positions, true);
  return positions.size();
}

size_t MoveToBottom(CSession& session, const std::vector<size_t>& rows) {
  CSession::Guard queue(session.m_csQueue);
  const std::vector<size_t> positions = MovablePositions(session, rows);
  session.GatherItems(positions, false);
  return positions.size();
}

void RandomizeQueue(CSession& session) { session.Randomize(RandomizeBudgetMs); }
