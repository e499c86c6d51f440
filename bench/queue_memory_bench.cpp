// bench-links: core
// Memory of a long queue: N entries queued the way link admission queues them (60-byte URLs,
// the entries of one page sharing its URL as referer, the known-URL set filled alongside),
// reported as the resident bytes and the heap bytes each entry costs beyond its URL text.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/session.h"

namespace {

constexpr size_t kUrlBytes = 60;
constexpr size_t kLinksPerPage = 20;  // entries that share one referer, as the links of a page

// "http://www.bench-site.example/gallery/a/p000000000123.jpg" padded to exactly 60 bytes.
std::string Url(size_t k, const char* kind) {
  char text[128];
  std::snprintf(text, sizeof text, "http://www.bench-site.example/gallery/%s/p%016zu.jpg", kind, k);
  std::string url = text;
  url.resize(kUrlBytes, 'x');
  return url;
}

size_t ResidentBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Allocated bytes, the large blocks malloc maps on their own included.
size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// entries queued linksPerPage to a page whose URL is pageUrlBytes long.
void QueueMemory(benchmark::State& state, size_t entries, size_t linksPerPage,
                 size_t pageUrlBytes) {
  double resident = 0;
  double heap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const size_t resident0 = ResidentBytes();
    const size_t heap0 = HeapBytes();
    state.ResumeTiming();
    {
      auto* session = new CSession();
      session->CopySettings(SessionHtmlScan, SessionSettings(), nullptr);
      // One copy of the page's URL for the links of one page, as admission shares it.
      SharedText referer;
      for (size_t k = 0; k < entries; ++k) {
        if (k % linksPerPage == 0) {
          std::string page = Url(k / linksPerPage, "page");
          page.resize(pageUrlBytes, 'x');
          referer = SharedText(std::move(page));
        }
        auto* item = new CDownloadItem();
        std::string url = Url(k, "file");
        session->AddKnownUrl(url);
        item->Init(*session, std::move(url), referer, true, 2);
        session->AppendItem(item);
      }
      state.PauseTiming();
      resident = static_cast<double>(ResidentBytes() - resident0) / static_cast<double>(entries);
      heap = static_cast<double>(HeapBytes() - heap0) / static_cast<double>(entries);
      if (session->KnownUrlCount() != entries) state.SkipWithError("known set incomplete");
      session->Release();
      state.ResumeTiming();
    }
  }
  state.counters["resident_per_entry"] = resident - static_cast<double>(kUrlBytes);
  state.counters["heap_per_entry"] = heap - static_cast<double>(kUrlBytes);
}

void BM_QueueMemory(benchmark::State& state) {
  QueueMemory(state, static_cast<size_t>(state.range(0)), kLinksPerPage, kUrlBytes);
}

// The links of pages with URLs near the length limit: each entry must not pay for its page's
// URL, or 3,000 links of one page cost 24 MB.
void BM_QueueMemoryLongPageUrl(benchmark::State& state) {
  QueueMemory(state, static_cast<size_t>(state.range(0)), 3000, 8000);
}
BENCHMARK(BM_QueueMemoryLongPageUrl)
    ->ArgName("entries")
    ->Arg(30'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_QueueMemory)
    ->ArgName("entries")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
