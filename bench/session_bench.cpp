// bench-links: core
// The cost of taking the next queue entry as processed entries pile up at the head, and of a
// known-URL lookup as the set grows.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"

namespace {

// A queue of `entries` entries whose last `waiting` are waiting and the rest done, as a session
// looks after a long run. Every iteration takes the next entry and finishes it, as the worker
// does; once all are taken, the same entries are put back to waiting with the clock stopped
// (one pause per `waiting` takes), so every pass sees the same queue.
void TakeNextItem(benchmark::State& state, bool priorities) {
  const size_t entries = static_cast<size_t>(state.range(0));
  const size_t waiting = static_cast<size_t>(state.range(1));
  const size_t first = entries - waiting;
  CSession session;
  session.m_settings.UsePriorityFilter = priorities;
  for (size_t k = 0; k < entries; ++k) {
    auto* item = new CDownloadItem();
    item->m_strUrl = "http://bench.example/p" + std::to_string(k);
    item->m_nState = k < first ? ItemDone : ItemWaiting;
    session.AppendItem(item);
  }
  size_t left = waiting;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      {
        CSession::Guard queue(session.m_csQueue);
        for (size_t k = first; k < entries; ++k) session.m_queue[k]->m_nState = ItemWaiting;
        session.NoteItemWaiting(first);
      }
      left = waiting;
      state.ResumeTiming();
    }
    CRefHolder<CDownloadItem> item = session.TakeNextItem();
    if (!item) {
      state.SkipWithError("nothing to take");
      break;
    }
    item->m_nState = ItemDone;
    --left;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_TakeNextItem(benchmark::State& state) { TakeNextItem(state, false); }
void BM_TakeNextItemWithPriorities(benchmark::State& state) { TakeNextItem(state, true); }

// 1,000 entries, all to be taken; 100,000 entries of which 99,000 are finished.
BENCHMARK(BM_TakeNextItem)
    ->ArgNames({"entries", "waiting"})
    ->Args({1000, 1000})
    ->Args({100000, 1000});
// With priorities in use every take also looks at every waiting entry after the first.
BENCHMARK(BM_TakeNextItemWithPriorities)
    ->ArgNames({"entries", "waiting"})
    ->Args({1000, 1000})
    ->Args({100000, 1000});

std::string KnownUrl(size_t k) {
  return "http://www.bench.example/gallery/" + std::to_string(k % 997) + "/image" +
         std::to_string(k) + ".jpg";
}

// One session per size, filled once and kept for every run of the benchmark.
CSession& SessionWithUrls(size_t count) {
  static std::map<size_t, std::unique_ptr<CSession>> sessions;
  auto& session = sessions[count];
  if (!session) {
    session = std::make_unique<CSession>();
    for (size_t k = 0; k < count; ++k) session->AddKnownUrl(KnownUrl(k));
  }
  return *session;
}

void KnownUrlLookup(benchmark::State& state, bool hit) {
  const size_t count = static_cast<size_t>(state.range(0));
  CSession& session = SessionWithUrls(count);
  // A spread of probes so that the lookups do not all hit the same cached bucket.
  std::vector<std::string> probes;
  for (size_t k = 0; k < 4096; ++k) {
    const size_t n = (k * 2654435761u) % count;
    probes.push_back(hit ? KnownUrl(n) : KnownUrl(n) + "?miss");
  }
  size_t k = 0;
  for (auto _ : state) {
    const bool known = session.IsKnownUrl(probes[k]);
    if (known != hit) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(known);
    k = (k + 1) & 4095;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_IsKnownUrlHit(benchmark::State& state) { KnownUrlLookup(state, true); }
void BM_IsKnownUrlMiss(benchmark::State& state) { KnownUrlLookup(state, false); }

BENCHMARK(BM_IsKnownUrlHit)->ArgName("urls")->Arg(10000)->Arg(1000000);
BENCHMARK(BM_IsKnownUrlMiss)->ArgName("urls")->Arg(10000)->Arg(1000000);

}  // namespace
