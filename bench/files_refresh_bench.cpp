// bench-links: ui
// The log view's Files-mode refresh: on every WM_APP_QUEUECHANGED of the current session it walks
// the whole queue under m_csQueue (a worker that wants the queue waits meanwhile), comparing each
// entry's icon with the one last drawn. The same walk over a session without a window.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/session.h"
#include "core/states.h"
#include "ui/view_rows.h"

namespace {

// A session after a while: the first tenth done, one entry receiving, the rest waiting.
void FillQueue(CSession& session, size_t entries) {
  for (size_t k = 0; k < entries; ++k) {
    auto* item = new CDownloadItem();
    item->m_strUrl = "http://bench.example/pictures/p" + std::to_string(k) + ".jpg";
    item->m_nState = k < entries / 10 ? ItemDone : ItemWaiting;
    session.AppendItem(item);
  }
}

// Steady state: nothing changed since the last refresh (the icon cache holds every icon), or, as
// between two refreshes of a running crawl, one entry finished and the next began receiving.
void FilesRefreshWalk(benchmark::State& state, bool progress) {
  const auto entries = static_cast<size_t>(state.range(0));
  CSession session;
  FillQueue(session, entries);
  int32_t current = -1;
  std::vector<int32_t> changed;
  {
    CSession::Guard queue(session.m_csQueue);
    WalkFilesQueue(session.m_queue, false, current, changed);  // the first drawing
  }
  size_t next = entries / 10;
  for (auto _ : state) {
    if (progress) {
      state.PauseTiming();
      session.m_queue[next]->m_nState = ItemDone;
      next = next + 1 < entries ? next + 1 : entries / 10;
      session.m_queue[next]->m_nState = ItemReceiving;
      state.ResumeTiming();
    }
    CSession::Guard queue(session.m_csQueue);
    WalkFilesQueue(session.m_queue, session.m_settings.UsePriorityFilter.Get(), current, changed);
    benchmark::DoNotOptimize(changed.data());
    benchmark::DoNotOptimize(current);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["changed_rows"] = static_cast<double>(changed.size());
}

void BM_FilesRefreshUnchanged(benchmark::State& state) { FilesRefreshWalk(state, false); }
void BM_FilesRefreshOneEntryMoved(benchmark::State& state) { FilesRefreshWalk(state, true); }

BENCHMARK(BM_FilesRefreshUnchanged)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilesRefreshOneEntryMoved)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
