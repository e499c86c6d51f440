// bench-links: fetch test_support
// One worker fetching 5,000 files of 2 KB in sequence from a loopback server, every body read and
// checked, against the curl tool fetching the same URL list in one process, in the same run.
// Both must keep to one connection; the server's record of every request proves it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/download_item.h"
#include "core/session.h"
#include "fetch/fetch.h"
#include "platform/http_session.h"
#include "platform/url_parts.h"
#include "settings/global_settings.h"
#include "support/test_server.h"

namespace {

constexpr int kFiles = 5000;
constexpr size_t kFileBytes = 2048;

using Seconds = std::chrono::duration<double>;

struct Site {
  TestServer server;
  std::vector<std::string> urls;
  std::filesystem::path curlConfig;

  Site() {
    std::string body = "\xFF\xD8\xFF\xE0";
    for (size_t i = body.size(); i < kFileBytes; ++i) body += static_cast<char>('a' + i % 26);
    std::string config;
    for (int i = 0; i < kFiles; ++i) {
      char path[32];
      std::snprintf(path, sizeof path, "/files/%05d.jpg", i);
      server.Route(path, Reply{200, {{"Content-Type", "image/jpeg"}}, body});
      urls.push_back(server.Url(path));
      config += "url = \"" + urls.back() + "\"\noutput = \"/dev/null\"\n";
    }
    curlConfig = std::filesystem::temp_directory_path() /
                 ("ng-fetch-bench-" + std::to_string(server.Port()) + ".cfg");
    std::ofstream(curlConfig) << config;
  }
  ~Site() {
    std::error_code ignored;
    std::filesystem::remove(curlConfig, ignored);
  }
};

Site& GetSite() {
  static Site site;
  return site;
}

// How many connections the requests since the last ClearRequests came on.
size_t Connections(const TestServer& server) {
  std::set<std::string> connections;
  for (const RecordedRequest& request : server.Requests()) connections.insert(request.Connection());
  return connections.size();
}

// Our fetch loop: one worker's internet session, one entry after another.
bool FetchAll(Site& site, Seconds& elapsed) {
  GlobalSettings global;
  CRefHolder<CSession> session = CRefHolder<CSession>::Adopt(new CSession());
  SessionSettings settings;
  settings.UseFileSizeFilter = false;  // every body is read and checked
  session->CopySettings(SessionHtmlScan, settings, &global);
  HttpSession http;
  bool ok = true;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& url : site.urls) {
    CDownloadItem item;
    item.Init(*session, url, std::string(), true, 2);
    UrlParts parts;
    (void)ParseUrl(url, parts);
    std::string body;
    const FetchResult result =
        Fetch(item, *session, http, parts.server, parts.object, parts.port, parts.service, body);
    // Ended as the pipeline ends an entry that it does not write.
    if (result.HasOutcome()) item.SetOutcome(*session, result.outcome());
    const bool fetched = result.Fetched();
    if (fetched) CountDownloaded(item, *session);
    ok &= fetched;
  }
  elapsed = std::chrono::steady_clock::now() - start;
  return ok && global.TotalFiles == kFiles && global.TotalBytes == kFiles * kFileBytes;
}

// The curl tool on the same list: one process, URLs in sequence, so one connection.
bool CurlAll(Site& site, Seconds& elapsed) {
  const std::string command =
      "curl --silent --show-error --fail --config '" + site.curlConfig.string() + "'";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  elapsed = std::chrono::steady_clock::now() - start;
  return status == 0;
}

void BM_FetchLoopAgainstCurl(benchmark::State& state) {
  Site& site = GetSite();
  Seconds ours{0};
  Seconds curl{0};
  size_t oursConnections = 0;
  size_t curlConnections = 0;
  for (auto _ : state) {
    Seconds elapsed{0};
    site.server.ClearRequests();
    if (!FetchAll(site, elapsed)) {
      state.SkipWithError("a fetch failed");
      return;
    }
    ours += elapsed;
    oursConnections = std::max(oursConnections, Connections(site.server));
    state.SetIterationTime(elapsed.count());

    site.server.ClearRequests();
    if (!CurlAll(site, elapsed) || site.server.RequestCount() != static_cast<size_t>(kFiles)) {
      state.SkipWithError("curl failed (is it installed?)");
      return;
    }
    curl += elapsed;
    curlConnections = std::max(curlConnections, Connections(site.server));
  }
  if (oursConnections != 1) state.SkipWithError("our loop used more than one connection");
  const double runs = static_cast<double>(state.iterations());
  const double oursRate = kFiles * runs / ours.count();
  const double curlRate = kFiles * runs / curl.count();
  state.counters["ours_files_per_s"] = oursRate;
  state.counters["curl_files_per_s"] = curlRate;
  state.counters["ratio"] = oursRate / curlRate;
  state.counters["ours_connections"] = static_cast<double>(oursConnections);
  state.counters["curl_connections"] = static_cast<double>(curlConnections);
}
// The time shown is our loop's, per run of 5,000 files.
BENCHMARK(BM_FetchLoopAgainstCurl)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
