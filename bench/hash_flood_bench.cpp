// bench-links: links test_support
// Hash flooding and stopping a huge scan. A million links built to share one value of the
// library's unkeyed string hash (the input that made admission quadratic) against a million
// ordinary links of the same length: into the known-URL set alone and through link admission.
// Then how long a page of a million links keeps the worker after a stop request.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/download_item.h"
#include "core/known_url_set.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "links/link_admission.h"
#include "links/page_scan.h"
#include "support/colliding_urls.h"

namespace {

constexpr size_t kLinks = 1'000'000;

// The same 40-byte shape as the colliding URLs: prefix, then a 16-digit serial.
std::vector<std::string> OrdinaryUrls(size_t count) {
  std::vector<std::string> urls;
  urls.reserve(count);
  std::string prefix = "http://flood.example/p/";
  prefix.resize(24, 'x');
  for (size_t k = 0; k < count; ++k) {
    std::string serial = std::to_string(k);
    urls.push_back(prefix + std::string(16 - serial.size(), '0') + serial);
  }
  return urls;
}

const std::vector<std::string>& Urls(bool colliding, size_t count) {
  static const std::vector<std::string> ordinary = OrdinaryUrls(kLinks);
  static const std::vector<std::string> flood = support::CollidingUrls(kLinks);
  static std::vector<std::string> shorter[2];
  const std::vector<std::string>& all = colliding ? flood : ordinary;
  if (count == all.size()) return all;
  std::vector<std::string>& cut = shorter[colliding ? 1 : 0];
  cut.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
  return cut;
}

// False when the colliding input does not collide under this library's std::hash: the figures
// would then say nothing about flooding.
bool FloodCollides(benchmark::State& state, const std::vector<std::string>& urls) {
  const size_t shared = std::hash<std::string_view>{}(urls.front());
  for (const std::string& url : urls) {
    if (std::hash<std::string_view>{}(url) != shared) {
      state.SkipWithError("the colliding input does not collide under std::hash");
      return false;
    }
  }
  return true;
}

// range(0): 1 for the colliding input, 0 for ordinary links; range(1): how many.
void BM_KnownUrlSetInsert(benchmark::State& state) {
  const bool colliding = state.range(0) != 0;
  const std::vector<std::string>& urls = Urls(colliding, static_cast<size_t>(state.range(1)));
  if (colliding && !FloodCollides(state, urls)) return;
  state.SetLabel(colliding ? "colliding" : "ordinary");
  size_t longest = 0;
  for (auto _ : state) {
    KnownUrlSet set;
    for (const std::string& url : urls) set.Insert(url);
    benchmark::DoNotOptimize(set.Size());
    state.PauseTiming();
    longest = set.LongestProbe();
    state.ResumeTiming();
  }
  state.counters["longest_probe"] = static_cast<double>(longest);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(urls.size()));
}
BENCHMARK(BM_KnownUrlSetInsert)
    ->ArgNames({"colliding", "links"})
    ->Args({0, 100'000})
    ->Args({1, 100'000})
    ->Args({0, kLinks})
    ->Args({1, kLinks})
    ->Unit(benchmark::kMillisecond);

// Every link offered to admission from one page into a fresh session: the repeat lookup, the
// entry, and the known-URL insertion, as a page of these links would cost.
void BM_AddLinkFlood(benchmark::State& state) {
  const bool colliding = state.range(0) != 0;
  const std::vector<std::string>& urls = Urls(colliding, static_cast<size_t>(state.range(1)));
  if (colliding && !FloodCollides(state, urls)) return;
  state.SetLabel(colliding ? "colliding" : "ordinary");
  size_t queued = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = CRefHolder<CSession>::Adopt(new CSession());
    session->m_settings.DownloadLevel = 3;
    CDownloadItem page;
    page.Init(*session, "http://flood.example/index.html", std::string(), false, 1);
    const std::string tag = "a href=x>";
    state.ResumeTiming();
    for (const std::string& url : urls) AddLink(page, *session, url, tag);
    state.PauseTiming();
    queued = session->m_queue.size();
    session.Reset();
    state.ResumeTiming();
  }
  if (queued != urls.size()) state.SkipWithError("not every link was queued");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(urls.size()));
}
BENCHMARK(BM_AddLinkFlood)
    ->ArgNames({"colliding", "links"})
    ->Args({0, 100'000})
    ->Args({1, 100'000})
    ->Args({0, kLinks})
    ->Args({1, kLinks})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

const std::string& MillionLinkPage() {
  static const std::string page = [] {
    std::string text = "<html><body>\n";
    for (size_t k = 0; k < kLinks; ++k) text += "<a href=p" + std::to_string(k) + ".html>\n";
    return text + "</body></html>\n";
  }();
  return page;
}

// The scan of a page of a million links (about half a second), stopped range(0) milliseconds
// after it began: the time from the stop request to the end of ScanPage is the iteration's time.
// The request comes by the clock, not by the queue's length, as a poll of the queue would
// contend for its lock with the scanner.
void BM_StopDuringMillionLinkScan(benchmark::State& state) {
  const auto stopAfter = std::chrono::milliseconds(state.range(0));
  const std::string& page = MillionLinkPage();
  size_t queued = 0;
  for (auto _ : state) {
    auto session = CRefHolder<CSession>::Adopt(new CSession());
    session->m_settings.DownloadLevel = 3;
    CDownloadItem item;
    item.Init(*session, "http://flood.example/index.html", std::string(), false, 1);
    std::chrono::steady_clock::time_point end;
    std::thread worker([&] {
      ScanPage(item, *session, page);
      end = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(stopAfter);
    const auto stop = std::chrono::steady_clock::now();
    session->m_bStop = true;
    worker.join();
    queued = session->m_queue.size();
    if (end < stop || queued >= kLinks) {
      state.SkipWithError("the scan ended before the stop request");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - stop).count());
  }
  state.counters["queued_at_end"] = static_cast<double>(queued);
}
BENCHMARK(BM_StopDuringMillionLinkScan)
    ->ArgName("stop_after_ms")
    ->Arg(50)
    ->Arg(250)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(5);

// The same page scanned to its end, for comparison.
void BM_ScanMillionLinkPage(benchmark::State& state) {
  const std::string& page = MillionLinkPage();
  for (auto _ : state) {
    state.PauseTiming();
    auto session = CRefHolder<CSession>::Adopt(new CSession());
    session->m_settings.DownloadLevel = 3;
    CDownloadItem item;
    item.Init(*session, "http://flood.example/index.html", std::string(), false, 1);
    state.ResumeTiming();
    ScanPage(item, *session, page);
    state.PauseTiming();
    state.counters["queued"] = static_cast<double>(session->m_queue.size());
    session.Reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScanMillionLinkPage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
