// The queue commands of the log and queue view without the window: each acts on a session's
// queue under the session's locks, so the desktop menu and other drivers only pick the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/session.h"

// How the view's rows map onto the queue.
enum class QueueRows : int32_t {
  Files,   // row r is the entry at queue position r
  Status,  // row r is the r-th active entry (connecting, receiving or parsing), in queue order
};

// The shuffle budget of the view's Randomize command.
inline constexpr uint32_t RandomizeBudgetMs = 2000;

// The queue positions of the selected rows, ascending and without repeats. Rows that name no
// entry (the queue changed since they were shown) are left out. The caller holds m_csQueue.
std::vector<size_t> SelectedPositions(const CSession& session, const std::vector<size_t>& rows,
                                      QueueRows mode) REQUIRES(session.m_csQueue);

// Delete: under m_csSession then m_csQueue, aborts the open transfer of every selected entry and
// removes it from the queue. A worker that holds a removed entry keeps it alive until it is done;
// the URLs stay known to the repeat rule and the counters stay. Posts WM_APP_TICKNOW afterwards,
// also when nothing was selected. Returns the number of entries removed.
size_t DeleteEntries(CSession& session, const std::vector<size_t>& rows, QueueRows mode);

// Download now (Files rows): under m_csQueue, sets the session's PriorityPending and gives every
// selected entry priority 20, so the worker takes them next. Entries that no longer wait keep
// the priority without effect.
void DownloadNow(CSession& session, const std::vector<size_t>& rows);

// Move to Top and Move to bottom (Files rows): under m_csQueue, the selected entries that are not
// active go to the head (the last selected first) or to the tail (in their order); active
// entries stay where they are. Return the number of entries moved.
size_t MoveToTop(CSession& session, const std::vector<size_t>& rows);
size_t MoveToBottom(CSession& session, const std::vector<size_t>& rows);

// Randomize: the session's own shuffle for the view's budget; the selection is not used.
void RandomizeQueue(CSession& session);
