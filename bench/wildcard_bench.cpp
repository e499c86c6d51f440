// bench-links: settings
// WildcardMatch on a long text against a pattern of a dozen stars, and a filter-list test of a
// typical URL, as the link admission and the name filters run them.
#include <benchmark/benchmark.h>

#include <string>

#include "settings/filters.h"

namespace {

const char* const kStars = "*a*b*c*d*e*f*g*h*i*j*k*l*";

// 2,000 characters; the last letters arrive only at the very end.
std::string LateMatch() { return std::string(1988, 'z') + "abcdefghijkl"; }

// 2,000 characters holding every letter but 'l', again and again: the worst case for a matcher
// that backtracks through every star.
std::string NoMatch() {
  std::string text;
  while (text.size() < 2000) text += "abcdefghijk";
  text.resize(2000);
  return text;
}

void BM_WildcardLongTextMatches(benchmark::State& state) {
  const std::string text = LateMatch();
  for (auto _ : state) benchmark::DoNotOptimize(WildcardMatch(text, kStars));
  if (!WildcardMatch(text, kStars)) state.SkipWithError("expected a match");
}
BENCHMARK(BM_WildcardLongTextMatches);

void BM_WildcardLongTextFails(benchmark::State& state) {
  const std::string text = NoMatch();
  for (auto _ : state) benchmark::DoNotOptimize(WildcardMatch(text, kStars));
  if (WildcardMatch(text, kStars)) state.SkipWithError("expected no match");
}
BENCHMARK(BM_WildcardLongTextFails);

void BM_MatchFilterListUrl(benchmark::State& state) {
  const std::string url = "www.Example.com/gallery/2024/Summer/IMG_0042.JPG?size=large";
  const std::string list = "*x250*;*/thumbs/*;*banner*;*[0-9][0-9][0-9]*.jpg";
  for (auto _ : state) benchmark::DoNotOptimize(MatchFilterList(url, list));
}
BENCHMARK(BM_MatchFilterListUrl);

}  // namespace
