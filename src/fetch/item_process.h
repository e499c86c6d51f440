// The road of one queue entry through its worker: the pre-fetch filters and the local path under
// the session lock, the transfer, the scan of a page for links, and the write to disk.
#pragma once

#include <cstdint>

#include "fetch/fetch.h"

class CDownloadItem;
class CSession;
class HttpSession;

// How long the queue may be shuffled after a worker's first entry, in milliseconds.
inline constexpr uint32_t kRandomizeBudgetMs = 1000;

// Runs the entry through every step and leaves it with its outcome. n is the running number of
// the entry on this worker (1 for the first). True when the entry was fetched and, where it had to
// be, written. Runs on the session's worker, which holds a reference to the entry.
bool Process(CDownloadItem& item, CSession& session, HttpSession& http, int32_t n,
             const FetchLimits& limits = {});
