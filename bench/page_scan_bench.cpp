// bench-links: links
// Page scanning throughput on a realistic page and on pathological ones, and the cost of one
// offered link when the session already knows a million URLs.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "links/link_admission.h"
#include "links/link_spans.h"
#include "links/page_scan.h"
#include "settings/filters.h"

namespace {

constexpr const char* kPageUrl = "http://bench.example/site/index.html";
constexpr size_t kPageSize = 5 << 20;

// About 5 MB of markup: many tags of all kinds, about a third of the opening tags carrying a
// link (pages, images, frames, off-site links, fragments, option values), with the navigation
// repeating and the content links mostly new.
std::string RealisticPage() {
  std::mt19937 random(42);
  std::string page = "<!DOCTYPE html>\n<html><head><title>Bench</title></head><body>\n";
  int serial = 0;
  while (page.size() < kPageSize) {
    switch (random() % 12) {
      case 0:
        page += "<a href=\"/site/section" + std::to_string(random() % 40) + "/\">Section</a> ";
        break;
      case 1:
        page += "<a class=\"item\" href=\"article" + std::to_string(serial++) +
                ".html\">Read more</a>\n";
        break;
      case 2:
        page += "<img src=\"images/photo" + std::to_string(serial++) +
                ".jpg\" alt=\"A photo\" width=\"640\" height=\"480\">";
        break;
      case 3:
        page += "<a href=\"#top\">top</a> <a href=\"https://other.example/page?id=" +
                std::to_string(random() % 1000) + "&amp;ref=bench\">elsewhere</a>";
        break;
      case 4:
        page += "<td class=\"cell\">" + std::to_string(random()) + "</td>";
        break;
      case 5:
        page +=
            "<div class=\"para\"><p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, "
            "sed do eiusmod tempor incididunt ut labore.</p></div>\n";
        break;
      case 6:
        page += "<span style=\"color:red\">note</span> <b>bold</b> <i>it</i><br>\n";
        break;
      case 7:
        page += "<table width=\"100%\"><tr><td>x</td></tr></table>";
        break;
      case 8:
        page += "<script>var x = 1 < 2 && 3 > 2;</script>\n";
        break;
      case 9:
        page += "<li><a title=\"entry\">no link</a></li>";
        break;
      case 10:
        page += "<iframe src=\"widget" + std::to_string(random() % 20) + ".html\"></iframe>\n";
        break;
      default:
        page += "<option value=\"" + std::to_string(random() % 100) + "\">choice</option>";
        break;
    }
  }
  return page + "</body></html>\n";
}

const std::string& Realistic() {
  static const std::string page = RealisticPage();
  return page;
}

// Scans one page per iteration into a fresh session, so every pass admits the same links.
void ScanInFreshSession(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    state.PauseTiming();
    auto session = CRefHolder<CSession>::Adopt(new CSession());
    session->m_settings.DownloadLevel = 3;
    CDownloadItem item;
    item.Init(*session, kPageUrl, std::string(), false, 1);
    state.ResumeTiming();
    ScanPage(item, *session, page);
    benchmark::DoNotOptimize(session->m_queue.size());
    state.PauseTiming();
    state.counters["queued"] = static_cast<double>(session->m_queue.size());
    session.Reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}

void BM_ScanPageRealistic(benchmark::State& state) { ScanInFreshSession(state, Realistic()); }
BENCHMARK(BM_ScanPageRealistic)->Unit(benchmark::kMillisecond);

// The tag walk alone on the same page: what the scanner itself costs without resolution and
// admission.
void BM_FindNextTagRealistic(benchmark::State& state) {
  const std::string& page = Realistic();
  std::string value;
  std::string tag;
  for (auto _ : state) {
    size_t start = 0;
    size_t end = 0;
    size_t tags = 0;
    size_t values = 0;
    while (FindNextTag(page, start, value, tag, end)) {
      ++tags;
      values += value.empty() ? 0 : 1;
      start = end;
    }
    benchmark::DoNotOptimize(tags);
    state.counters["tags_of_interest"] = static_cast<double>(tags);
    state.counters["values"] = static_cast<double>(values);
  }
  size_t allTags = 0;
  for (char c : page) allTags += c == '<' ? 1 : 0;
  state.counters["all_tags"] = static_cast<double>(allTags);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_FindNextTagRealistic)->Unit(benchmark::kMillisecond);

void BM_ScanPageAllAngleBrackets(benchmark::State& state) {
  static const std::string page = "<html>" + std::string(kPageSize, '<');
  ScanInFreshSession(state, page);
}
BENCHMARK(BM_ScanPageAllAngleBrackets)->Unit(benchmark::kMillisecond);

// Every byte a tag opening that never closes: "<a<a<a...".
void BM_ScanPageUnclosedTags(benchmark::State& state) {
  static const std::string page = [] {
    std::string text = "<html>";
    while (text.size() < kPageSize) text += "<a ";
    return text;
  }();
  ScanInFreshSession(state, page);
}
BENCHMARK(BM_ScanPageUnclosedTags)->Unit(benchmark::kMillisecond);

// The same page with FetchRequisites: the link finder's pass and the requisites' admission on top.
void BM_ScanPageRealisticWithRequisites(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto session = CRefHolder<CSession>::Adopt(new CSession());
    session->m_settings.DownloadLevel = 3;
    session->m_settings.FetchRequisites = true;
    CDownloadItem item;
    item.Init(*session, kPageUrl, std::string(), false, 1);
    state.ResumeTiming();
    ScanPage(item, *session, Realistic());
    state.PauseTiming();
    state.counters["queued"] = static_cast<double>(session->m_queue.size());
    session.Reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(Realistic().size()));
}
BENCHMARK(BM_ScanPageRealisticWithRequisites)->Unit(benchmark::kMillisecond);

// The link finder on texts made of one shape repeated to the size given (1 and 4 MiB): the time
// per byte must not grow with the size.
std::string Repeated(const std::string& head, const std::string& unit, size_t size) {
  std::string text = head;
  while (text.size() < size) text += unit;
  return text;
}
void LinkSpansOn(benchmark::State& state, const std::string& head, const std::string& unit,
                 bool sheet = false) {
  const std::string text = Repeated(head, unit, static_cast<size_t>(state.range(0)) << 20);
  size_t spans = 0;
  for (auto _ : state) {
    spans = (sheet ? FindCssLinkSpans(text) : FindHtmlLinkSpans(text)).size();
    benchmark::DoNotOptimize(spans);
  }
  state.counters["spans"] = static_cast<double>(spans);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
void BM_LinkSpansRealistic(benchmark::State& state) {
  const std::string& page = Realistic();
  for (auto _ : state) benchmark::DoNotOptimize(FindHtmlLinkSpans(page).size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_LinkSpansRealistic)->Unit(benchmark::kMillisecond);
void BM_LinkSpansSrcsetCommas(benchmark::State& state) {
  LinkSpansOn(state, "<img srcset=\"", ", a.png 2x,,");
}
void BM_LinkSpansSheetOfUrls(benchmark::State& state) {
  LinkSpansOn(state, "", "a{b:url(x.png)} @import 'i.css'; /**/ \"s\" ", true);
}
void BM_LinkSpansOpenComment(benchmark::State& state) { LinkSpansOn(state, "<style>/*", "url(*/"); }
void BM_LinkSpansUnclosedScripts(benchmark::State& state) {
  LinkSpansOn(state, "<html>", "<script src=a.js><</scrip");
}
void BM_LinkSpansStyleAttributes(benchmark::State& state) {
  LinkSpansOn(state, "<html>", "<p style=\"background:url(a.png)\" data-src=b.jpg>");
}
BENCHMARK(BM_LinkSpansSrcsetCommas)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkSpansSheetOfUrls)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkSpansOpenComment)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkSpansUnclosedScripts)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkSpansStyleAttributes)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// One session that already knows 1,000,000 URLs, shared by the admission benchmarks.
struct KnownSession {
  CRefHolder<CSession> session = CRefHolder<CSession>::Adopt(new CSession());
  CDownloadItem page;
  KnownSession() {
    session->m_settings.DownloadLevel = 3;
    page.Init(*session, kPageUrl, std::string(), false, 1);
    for (int i = 0; i < 1'000'000; ++i) {
      session->AddKnownUrl("http://bench.example/site/known" + std::to_string(i) + ".html");
    }
  }
};
KnownSession& Known() {
  static KnownSession known;
  return known;
}

// A URL the session has seen: refused by the repeat rule.
void BM_AddLinkRepeat(benchmark::State& state) {
  KnownSession& known = Known();
  std::string url;
  int i = 0;
  for (auto _ : state) {
    url = "http://bench.example/site/known" + std::to_string(i) + ".html";
    i = (i + 7919) % 1'000'000;
    benchmark::DoNotOptimize(AddLink(known.page, *known.session, url, "a href=x>"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddLinkRepeat);

// A new page URL: admitted, queued and remembered.
void BM_AddLinkNew(benchmark::State& state) {
  KnownSession& known = Known();
  static int serial = 0;
  std::string url;
  for (auto _ : state) {
    url = "http://bench.example/site/new" + std::to_string(serial++) + ".html";
    benchmark::DoNotOptimize(AddLink(known.page, *known.session, url, "a href=x>"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddLinkNew);

// A link with an extension that is neither page nor wanted file: refused before any lock.
void BM_AddLinkUnwanted(benchmark::State& state) {
  KnownSession& known = Known();
  const std::string url = "http://bench.example/site/archive.zip";
  for (auto _ : state) {
    benchmark::DoNotOptimize(AddLink(known.page, *known.session, url, "a href=x>"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddLinkUnwanted);

// The extension test that admission makes once or twice per offer, for comparison.
void BM_HasListedExtensionPage(benchmark::State& state) {
  const std::string url = "http://bench.example/site/known12345.html";
  for (auto _ : state) benchmark::DoNotOptimize(HasListedExtension(url, PageExtensions, 1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HasListedExtensionPage);

}  // namespace
