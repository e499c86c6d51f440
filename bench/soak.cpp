// The soak: many HTML Scans at once through the scheduler against an in-process server on four
// loopback hosts, with truncated bodies, refused connections, stalls and failed writes mixed in,
// while a driver thread posts random user actions to the main loop (the scheduler's thread).
// At the end every entry must be in a final state, every file on disk byte-identical to what the
// server sent for it, no temporary file and no thread left over; the figures are printed.
// bench/soak.sh builds it with ThreadSanitizer and with AddressSanitizer and runs it.
//
// The faults, each on an exact share of every session's files chosen at random: a truncated body
// (the connection ends after a third of it, under a Content-Length or inside a chunked body); a
// refused connection (the link names a port of the same host that is bound but never listens, so
// the connect is refused outright: a 403 would travel the status path every other answer takes,
// while this fails the connection set-up under load); a stall (silence before the status line or
// after a third of the body, longer than the lowered receive time-out); and a failed write (the
// writer's fault seam stops the file half-way with ENOSPC). None of them may leave a file under
// the entry's name; all of them must end the entry and let the session go on.
//
// Final states: done, failed, skipped, name clash, broken without tries left; waiting only in a
// session the driver stopped, whose worker never takes it. Entries the driver deletes are kept
// and followed to their end too. Lost: an entry left active or waiting, one a downloaded page
// linked that never reached the queue, a download without its file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/document.h"
#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/queue_commands.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "core/states.h"
#include "fetch/http_pipeline.h"
#include "fetch/save_file.h"
#include "links/queue_ignore.h"
#include "platform/profile_store.h"
#include "settings/ini_file.h"
#include "settings/messages.h"
#include "support/test_server.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- options ----

struct Options {
  int sessions = 16;
  int hosts = 4;
  int entries = 2000;     // files per session, spread over the pages
  int pages = 20;         // pages the start page lists; each lists entries / pages files
  double truncated = 10;  // percent of the files
  double refused = 5;
  double stalled = 5;
  double writeFailures = 1;
  int connectMs = 5000;
  int receiveMs = 500;  // the lowered receive time-out that ends a stall
  int stallMs = 1500;   // how long a stalled answer keeps silent (must exceed receiveMs)
  int minBytes = 1024;
  int maxBytes = 32 * 1024;
  int actionMs = 10;   // mean pause between two driver actions
  int stops = 2;       // sessions the driver stops, at most
  int randomizes = 3;  // Randomize commands at most (each holds a queue for two seconds)
  int timeoutS = 900;  // the run is declared hung after this
  uint64_t seed = 1;
  std::string dir;    // the download root; a new temporary folder when empty
  bool keep = false;  // keep the downloaded files
};

void PrintUsage() {
  std::printf(
      "usage: soak [--name=value ...]\n"
      "  --sessions=16 --hosts=4 --entries=2000 --pages=20\n"
      "  --truncated=10 --refused=5 --stalled=5 --write-failures=1   (percent of the files)\n"
      "  --connect-ms=5000 --receive-ms=500 --stall-ms=1500\n"
      "  --min-bytes=1024 --max-bytes=32768 --action-ms=10 --stops=2 --randomizes=3\n"
      "  --timeout-s=900 --seed=1 --dir=PATH --keep\n");
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage();
      std::exit(0);
    }
    if (arg == "--keep") {
      o.keep = true;
      continue;
    }
    const size_t eq = arg.find('=');
    if (!arg.starts_with("--") || eq == std::string::npos) {
      std::fprintf(stderr, "soak: unknown argument %s\n", arg.c_str());
      return false;
    }
    const std::string name = arg.substr(2, eq - 2);
    const std::string value = arg.substr(eq + 1);
    const std::map<std::string, int*> ints = {
        {"sessions", &o.sessions},  {"hosts", &o.hosts},          {"entries", &o.entries},
        {"pages", &o.pages},        {"connect-ms", &o.connectMs}, {"receive-ms", &o.receiveMs},
        {"stall-ms", &o.stallMs},   {"min-bytes", &o.minBytes},   {"max-bytes", &o.maxBytes},
        {"action-ms", &o.actionMs}, {"stops", &o.stops},          {"randomizes", &o.randomizes},
        {"timeout-s", &o.timeoutS}};
    const std::map<std::string, double*> reals = {{"truncated", &o.truncated},
                                                  {"refused", &o.refused},
                                                  {"stalled", &o.stalled},
                                                  {"write-failures", &o.writeFailures}};
    try {
      if (auto it = ints.find(name); it != ints.end()) {
        *it->second = std::stoi(value);
      } else if (auto real = reals.find(name); real != reals.end()) {
        *real->second = std::stod(value);
      } else if (name == "seed") {
        o.seed = std::stoull(value);
      } else if (name == "dir") {
        o.dir = value;
      } else {
        std::fprintf(stderr, "soak: unknown option --%s\n", name.c_str());
        return false;
      }
    } catch (...) {
      std::fprintf(stderr, "soak: bad value for --%s: %s\n", name.c_str(), value.c_str());
      return false;
    }
  }
  const double faults = o.truncated + o.refused + o.stalled + o.writeFailures;
  if (o.sessions < 1 || o.hosts < 1 || o.hosts > 250 || o.pages < 1 || o.entries < o.pages ||
      o.minBytes < 16 || o.maxBytes < o.minBytes || faults > 100 || o.truncated < 0 ||
      o.refused < 0 || o.stalled < 0 || o.writeFailures < 0 || o.stallMs <= o.receiveMs ||
      o.actionMs < 1) {
    std::fprintf(stderr, "soak: inconsistent options\n");
    return false;
  }
  return true;
}

// ---- the site each session crawls ----

enum class Fault : uint8_t { None, Truncated, Refused, Stalled, WriteFailure };
constexpr const char* kFaultNames[] = {"none", "truncated", "refused", "stalled", "failed writes"};
constexpr int kFaultKinds = 5;

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The bytes of one file: a JPEG start, then noise from its seed (nothing a page sniffer takes
// for HTML).
std::string FileBody(uint64_t seed, size_t size) {
  std::string body(size, '\0');
  uint64_t state = seed;
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t word = SplitMix(state);
    std::memcpy(body.data() + i, &word, std::min<size_t>(8, size - i));
  }
  static constexpr unsigned char kStart[] = {0xFF, 0xD8, 0xFF, 0xE0};
  std::memcpy(body.data(), kStart, std::min(size, sizeof kStart));
  return body;
}

struct FileSpec {
  std::string name;  // "f<page>_<n>.jpg"
  int page = 0;
  Fault fault = Fault::None;
  bool variant = false;  // truncated: chunked framing; stalled: silent after part of the body
  size_t size = 0;
  uint64_t seed = 0;
};

struct Site {
  int number = 0;
  std::string host;  // 127.0.0.<n>
  std::string dir;   // "/s<number>/"
  std::string startUrl;
  std::filesystem::path downloadPath;
  std::vector<std::string> pageNames;  // [0] is the start page
  std::vector<std::string> pageBodies;
  std::vector<FileSpec> files;
  std::unordered_map<std::string, int> pageByName;
  std::unordered_map<std::string, int> fileByName;
  // Per file: requests served, and writes the seam failed.
  std::unique_ptr<std::atomic<uint32_t>[]> requests;
  std::unique_ptr<std::atomic<uint32_t>[]> writeFaults;
  CRefHolder<CSession> session;
  int32_t sessionId = 0;
};

struct ServerCounters {
  std::atomic<uint64_t> misrouted{0};  // a path asked on another host than its session's
  std::atomic<uint64_t> served{0};
};

std::string Url(const std::string& host, uint16_t port, const std::string& path) {
  return "http://" + host + ":" + std::to_string(port) + path;
}

void BuildSite(Site& site, const Options& o, uint16_t port, uint16_t refusedPort,
               std::mt19937_64& random) {
  site.host = "127.0.0." + std::to_string(1 + site.number % o.hosts);
  site.dir = "/s" + std::to_string(site.number) + "/";
  site.startUrl = Url(site.host, port, site.dir + "index.html");

  // An exact share of every fault, on files chosen at random.
  const int n = o.entries;
  std::vector<Fault> faults(static_cast<size_t>(n), Fault::None);
  size_t at = 0;
  const std::pair<Fault, double> shares[] = {{Fault::Truncated, o.truncated},
                                             {Fault::Refused, o.refused},
                                             {Fault::Stalled, o.stalled},
                                             {Fault::WriteFailure, o.writeFailures}};
  for (const auto& [fault, percent] : shares) {
    const auto count = static_cast<size_t>(n * percent / 100.0 + 0.5);
    for (size_t k = 0; k < count && at < faults.size(); ++k) faults[at++] = fault;
  }
  std::shuffle(faults.begin(), faults.end(), random);

  site.pageNames.push_back("index.html");
  for (int p = 0; p < o.pages; ++p) site.pageNames.push_back("p" + std::to_string(p) + ".html");
  std::string index =
      "<html><head><title>Soak " + std::to_string(site.number) + "</title></head><body>\n";
  for (int p = 0; p < o.pages; ++p) {
    index += "<a href=\"p" + std::to_string(p) + ".html\">page " + std::to_string(p) + "</a>\n";
  }
  index += "</body></html>\n";
  site.pageBodies.push_back(std::move(index));

  std::uniform_int_distribution<int> sizes(o.minBytes, o.maxBytes);
  for (int p = 0; p < o.pages; ++p) {
    std::string page = "<html><body>\n";
    const int first = n * p / o.pages;
    const int last = n * (p + 1) / o.pages;
    for (int i = first; i < last; ++i) {
      FileSpec file;
      file.name = "f" + std::to_string(p) + "_" + std::to_string(i) + ".jpg";
      file.page = p + 1;
      file.fault = faults[static_cast<size_t>(i)];
      file.variant = (random() & 1) != 0;
      file.size = static_cast<size_t>(sizes(random));
      file.seed = random();
      // A refused file lives on a port of the same host where nothing listens.
      const std::string link = file.fault == Fault::Refused
                                   ? Url(site.host, refusedPort, site.dir + file.name)
                                   : file.name;
      page += "<img src=\"" + link + "\">\n";
      site.fileByName[file.name] = static_cast<int>(site.files.size());
      site.files.push_back(std::move(file));
    }
    page += "</body></html>\n";
    site.pageBodies.push_back(std::move(page));
  }
  for (size_t p = 0; p < site.pageNames.size(); ++p) {
    site.pageByName[site.pageNames[p]] = static_cast<int>(p);
  }
  site.requests = std::make_unique<std::atomic<uint32_t>[]>(site.files.size());
  site.writeFaults = std::make_unique<std::atomic<uint32_t>[]>(site.files.size());
}

void RouteSite(TestServer& server, Site& site, ServerCounters& counters, int stallMs) {
  for (size_t p = 0; p < site.pageNames.size(); ++p) {
    const std::string body = site.pageBodies[p];
    server.Route(site.dir + site.pageNames[p],
                 [&counters, host = site.host, body](const RecordedRequest& request) {
                   counters.served.fetch_add(1, std::memory_order_relaxed);
                   if (request.localAddr != host) {
                     counters.misrouted.fetch_add(1, std::memory_order_relaxed);
                     return Reply{404};
                   }
                   return Reply::Text(body);
                 });
  }
  for (size_t i = 0; i < site.files.size(); ++i) {
    const FileSpec* file = &site.files[i];
    if (file->fault == Fault::Refused) continue;  // asked on the refusing port, never here
    std::atomic<uint32_t>* requests = &site.requests[i];
    server.Route(site.dir + file->name, [&counters, host = site.host, file, requests,
                                         stallMs](const RecordedRequest& request) {
      counters.served.fetch_add(1, std::memory_order_relaxed);
      if (request.localAddr != host) {
        counters.misrouted.fetch_add(1, std::memory_order_relaxed);
        return Reply{404};
      }
      requests->fetch_add(1, std::memory_order_relaxed);
      Reply reply{200, {{"Content-Type", "image/jpeg"}}, FileBody(file->seed, file->size)};
      const size_t part = file->size / 3;
      if (file->fault == Fault::Truncated) {
        // The connection ends after a third of the body: under the announced length, or in
        // the middle of a chunked body.
        reply.dropAfter = part;
        reply.chunked = file->variant;
      } else if (file->fault == Fault::Stalled) {
        if (file->variant) {
          // A third of the body, then silence well past the receive time-out.
          reply.paceBytes = part;
          reply.paceDelay = milliseconds(stallMs);
        } else {
          // Silence before the status line. The worker gives up long before this returns; the
          // server's thread is held no longer than the stall.
          std::this_thread::sleep_for(milliseconds(stallMs));
        }
      }
      return reply;
    });
  }
}

// ---- the failing writer ----

// The disk the pipeline writes through: it fails the designated files, by
// "<session folder>/<name>". The table is filled before any worker starts and only read
// afterwards.
class DesignatedWriteFaults final : public WriteFaults {
 public:
  std::unordered_map<std::string, std::atomic<uint32_t>*> table;

  bool FailsWrite(const std::filesystem::path& target) override {
    const std::filesystem::path normal = target.lexically_normal();
    const std::string key =
        normal.parent_path().filename().string() + "/" + normal.filename().string();
    const auto found = table.find(key);
    if (found == table.end()) return false;
    found->second->fetch_add(1, std::memory_order_relaxed);
    return true;
  }
};

// ---- the main loop's queue: frame messages and the driver's actions ----

class MainLoop final : public FrameSink {
 public:
  using Action = std::function<void()>;

  void Post(const FrameMessage& message) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (std::find(m_messages.begin(), m_messages.end(), message) != m_messages.end()) return;
      m_messages.push_back(message);
    }
    m_wake.notify_one();
  }

  // False when too many actions wait already (the main loop is busy): the driver skips one.
  bool PostAction(Action action) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_actions.size() >= 64) return false;
      m_actions.push_back(std::move(action));
    }
    m_wake.notify_one();
    return true;
  }

  void WaitAndTake(SteadyClock::time_point deadline, std::vector<FrameMessage>& messages,
                   std::vector<Action>& actions) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_until(lock, deadline, [this] { return !m_messages.empty() || !m_actions.empty(); });
    messages = std::exchange(m_messages, {});
    actions.assign(std::make_move_iterator(m_actions.begin()),
                   std::make_move_iterator(m_actions.end()));
    m_actions.clear();
  }

  size_t DropActions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t n = m_actions.size();
    m_actions.clear();
    return n;
  }

 private:
  std::mutex m_mutex;  // a leaf lock
  std::condition_variable m_wake;
  std::vector<FrameMessage> m_messages;
  std::deque<Action> m_actions;
};

// ---- the driver's actions, run on the main loop ----

enum class ActionKind {
  Stop,
  AbortCurrent,
  DeleteFiles,
  DeleteStatus,
  DownloadNow,
  MoveToTop,
  MoveToBottom,
  IgnoreFileName,
  IgnoreServer,
  Randomize,
  Count
};
constexpr const char* kActionNames[] = {
    "stop",        "abort current",  "delete (files rows)", "delete (status rows)", "download now",
    "move to top", "move to bottom", "ignore file name",    "ignore server",        "randomize"};
// How often each is drawn, relative to the others. Stops and shuffles are capped as well.
constexpr int kActionWeights[] = {1, 20, 10, 6, 14, 14, 14, 5, 1, 1};
static_assert(std::size(kActionWeights) == static_cast<size_t>(ActionKind::Count));
static_assert(std::size(kActionNames) == static_cast<size_t>(ActionKind::Count));

struct DeletedEntry {
  int site;
  CRefHolder<CDownloadItem> item;
};

struct ActionStats {
  uint64_t run[static_cast<size_t>(ActionKind::Count)] = {};
  uint64_t noTarget = 0;     // the session was gone or had nothing to act on yet
  uint64_t skipped = 0;      // not posted: the main loop had a backlog
  uint64_t abortsTaken = 0;  // AbortCurrentItem that met an open transfer
  uint64_t entriesDeleted = 0;
  uint64_t entriesMoved = 0;
  uint64_t keywordsAdded = 0;
};

class Actions {
 public:
  Actions(CDocCore& doc, std::vector<Site>& sites, const Options& options)
      : m_doc(doc), m_sites(sites), m_options(options) {}

  // Runs on the main loop.
  void Run(ActionKind kind, int siteIndex, uint64_t seed) {
    Site& site = m_sites[static_cast<size_t>(siteIndex)];
    CRefHolder<CSession> holder;
    {
      CSessionManager::Guard lock(m_doc.m_manager.m_cs);
      if (CSession* session = m_doc.m_manager.Find(site.sessionId)) holder.Reset(session);
    }
    if (!holder) {
      ++m_stats.noTarget;
      return;
    }
    CSession& session = *holder;
    size_t size = 0;
    {
      CSession::Guard queue(session.m_csQueue);
      size = session.m_queue.size();
    }
    // Nothing before the start page has been scanned: aborting or deleting it would end the
    // whole session at once, which tells nothing.
    if (size <= 1) {
      ++m_stats.noTarget;
      return;
    }
    uint64_t state = seed;
    auto next = [&state] { return SplitMix(state); };
    const int64_t processed = static_cast<int64_t>(session.m_nDownloaded.Get()) +
                              session.m_nSkipped.Get() + session.m_nFailed.Get();
    // Rows mostly around where the worker is, so that the commands meet waiting and active
    // entries; the rest anywhere.
    auto row = [&]() -> size_t {
      if (next() % 10 < 7) {
        const int64_t at = processed - 5 + static_cast<int64_t>(next() % 60);
        return static_cast<size_t>(std::clamp<int64_t>(at, 0, static_cast<int64_t>(size) - 1));
      }
      return static_cast<size_t>(next() % size);
    };
    auto rows = [&](size_t most) {
      std::vector<size_t> picked;
      const size_t count = 1 + next() % most;
      for (size_t k = 0; k < count; ++k) picked.push_back(row());
      return picked;
    };

    switch (kind) {
      case ActionKind::Stop: {
        if (m_stops >= m_options.stops || session.m_bStop || processed < m_options.entries / 4) {
          ++m_stats.noTarget;
          return;
        }
        ++m_stops;
        CSession::Guard lock(session.m_csSession);
        session.m_bStop = true;  // as the session view's Delete does
        PostToFrame(WM_APP_TICKNOW, 0, 0);
        break;
      }
      case ActionKind::AbortCurrent: {
        CSession::Guard lock(session.m_csSession);
        bool aborted = false;
        session.AbortCurrentItem(aborted);
        if (aborted) ++m_stats.abortsTaken;
        break;
      }
      case ActionKind::DeleteFiles:
      case ActionKind::DeleteStatus: {
        const QueueRows mode =
            kind == ActionKind::DeleteFiles ? QueueRows::Files : QueueRows::Status;
        const std::vector<size_t> picked =
            mode == QueueRows::Files ? rows(3) : std::vector<size_t>{0};
        // The same locks the command takes, held around it, so that the record of what goes
        // is exactly what it removes.
        // The queue lock held around the command keeps anyone else from adding or removing
        // entries, so what is gone afterwards is exactly what it removed. (Which entries are
        // active may change meanwhile: the worker sets their states without the lock.)
        CSession::Guard lock(session.m_csSession);
        CSession::Guard queue(session.m_csQueue);
        const std::vector<size_t> selected = SelectedPositions(session, picked, mode);
        std::vector<CRefHolder<CDownloadItem>> before;
        for (CDownloadItem* item : session.m_queue) before.emplace_back(item);
        const size_t removed = DeleteEntries(session, picked, mode);
        const std::set<const CDownloadItem*> after(session.m_queue.begin(), session.m_queue.end());
        std::set<const CDownloadItem*> expected;
        for (size_t at : selected) expected.insert(before[at].Get());
        size_t gone = 0;
        bool others = false;
        for (auto& item : before) {
          if (after.count(item.Get())) continue;
          ++gone;
          others = others || !expected.count(item.Get());
          m_deleted.push_back({siteIndex, std::move(item)});
        }
        // Files rows name fixed positions, so exactly the selected entries must go; status
        // rows may name others by the time the command reads the states.
        if (gone != removed || (mode == QueueRows::Files && (others || gone != selected.size()))) {
          std::fprintf(stderr, "soak: DeleteEntries returned %zu, removed %zu, %zu selected\n",
                       removed, gone, selected.size());
          ++m_deleteMismatches;
        }
        m_stats.entriesDeleted += removed;
        break;
      }
      case ActionKind::DownloadNow:
        DownloadNow(session, rows(5));
        break;
      case ActionKind::MoveToTop:
        m_stats.entriesMoved += MoveToTop(session, rows(5));
        break;
      case ActionKind::MoveToBottom:
        m_stats.entriesMoved += MoveToBottom(session, rows(5));
        break;
      case ActionKind::IgnoreFileName:
        m_stats.keywordsAdded += IgnoreFileNames(session, rows(2));
        break;
      case ActionKind::IgnoreServer:
        m_stats.keywordsAdded += IgnoreServers(session, rows(1));
        break;
      case ActionKind::Randomize:
        if (m_randomizes >= m_options.randomizes) {
          ++m_stats.noTarget;
          return;
        }
        ++m_randomizes;
        RandomizeQueue(session);
        break;
      case ActionKind::Count:
        return;
    }
    ++m_stats.run[static_cast<size_t>(kind)];
  }

  ActionStats& Stats() { return m_stats; }
  const std::vector<DeletedEntry>& Deleted() const { return m_deleted; }
  int DeleteMismatches() const { return m_deleteMismatches; }

 private:
  CDocCore& m_doc;
  std::vector<Site>& m_sites;
  const Options& m_options;
  ActionStats m_stats;
  std::vector<DeletedEntry> m_deleted;
  int m_stops = 0;
  int m_randomizes = 0;
  int m_deleteMismatches = 0;
};

// ---- process figures ----

// The threads of this process, as "id name" each.
std::vector<std::string> Threads() {
  std::vector<std::string> threads;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::ifstream comm(it->path() / "comm");
    std::string name;
    std::getline(comm, name);
    threads.push_back(it->path().filename().string() + " " + name);
  }
  return threads;
}

size_t ThreadCount() { return Threads().size(); }

// VmHWM in kB.
long PeakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// A port on the host where nothing listens: bound, never listening, so a connect is refused.
struct RefusingPort {
  int fd = -1;
  uint16_t port = 0;
  explicit RefusingPort(const std::string& host) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::perror("soak: refusing port");
      std::exit(2);
    }
    port = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (fd >= 0) ::close(fd);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
};

// ---- the checks at the end ----

bool IsActiveState(ItemState state) { return state >= ItemConnecting && state <= ItemParsing; }

// The last path segment: the file name the mapping gives an entry of these sites.
std::string NameOf(const std::string& url) { return url.substr(url.rfind('/') + 1); }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Findings {
  uint64_t entries = 0;  // entries accounted for: queued now, or deleted by the driver
  uint64_t byState[9] = {};
  uint64_t deleted = 0;
  uint64_t waitingInStopped = 0;
  uint64_t notReached = 0;  // files or pages whose page did not end downloaded
  uint64_t lost = 0;
  uint64_t repeatedEntries = 0;
  uint64_t foreignEntries = 0;
  uint64_t filesChecked = 0;
  uint64_t bytesChecked = 0;
  uint64_t corrupt = 0;
  uint64_t temporaryLeft = 0;
  uint64_t abortedFailures = 0;    // no fault planned, ended failed after an abort
  uint64_t unplannedFailures = 0;  // no fault planned, no abort, and still failed
  uint64_t outcomeLogErrors = 0;   // an entry whose log records do not match its state
  uint64_t repeatedRequests = 0;
  uint64_t injected[kFaultKinds] = {};
  uint64_t survived[kFaultKinds] = {};
  std::vector<std::string> problems;

  void Problem(uint64_t& counter, const std::string& text) {
    ++counter;
    if (problems.size() < 40) problems.push_back(text);
  }
};

void CheckSite(const Site& site, const std::vector<const CDownloadItem*>& deleted, int32_t retries,
               Findings& f) {
  CSession& session = *site.session;
  const bool stopped = session.m_bStop;
  const std::string tag = "session " + std::to_string(site.number) + ": ";

  // Every entry by its file name: the queue's, then those the driver deleted.
  std::unordered_map<std::string, const CDownloadItem*> entries;
  std::vector<CRefHolder<CDownloadItem>> queued;
  {
    CSession::Guard queue(session.m_csQueue);
    for (CDownloadItem* item : session.m_queue) queued.emplace_back(item);
  }
  auto account = [&](const CDownloadItem* item, bool inQueue) {
    ++f.entries;
    const std::string name = NameOf(item->m_strUrl);
    if (!entries.emplace(name, item).second) {
      f.Problem(f.repeatedEntries, tag + "queued twice: " + item->m_strUrl);
    }
    if (!site.pageByName.count(name) && !site.fileByName.count(name)) {
      f.Problem(f.foreignEntries, tag + "an entry the site never linked: " + item->m_strUrl);
    }
    const ItemState state = item->m_nState;
    if (ToInt(state) >= 0 && ToInt(state) < 9) ++f.byState[ToInt(state)];
    if (IsActiveState(state)) {
      f.Problem(f.lost, tag + "left active (state " + std::to_string(ToInt(state)) +
                            "): " + item->m_strUrl);
    } else if (!inQueue) {
      ++f.deleted;
    } else if (state == ItemWaiting) {
      if (stopped) {
        ++f.waitingInStopped;
      } else {
        f.Problem(f.lost, tag + "left waiting in a session that ran to its end: " + item->m_strUrl);
      }
    } else if (state == ItemBroken && !stopped && item->m_nTries < retries) {
      f.Problem(f.lost, tag + "broken with tries left: " + item->m_strUrl);
    }
  };
  for (const auto& item : queued) account(item.Get(), true);
  for (const CDownloadItem* item : deleted) account(item, false);

  auto stateOf = [&](const std::string& name) -> std::optional<ItemState> {
    const auto found = entries.find(name);
    if (found == entries.end()) return std::nullopt;
    return found->second->m_nState.Get();
  };

  // What must have been queued: the start page; the pages of a downloaded start page; the files
  // of a downloaded page.
  auto expect = [&](const std::string& name, bool parentDone) {
    if (entries.count(name)) return;
    if (parentDone) {
      f.Problem(f.lost, tag + "linked by a downloaded page but never queued: " + name);
    } else {
      ++f.notReached;
    }
  };
  expect("index.html", true);
  const bool indexDone = stateOf("index.html") == ItemDone;
  for (size_t p = 1; p < site.pageNames.size(); ++p) expect(site.pageNames[p], indexDone);
  for (const FileSpec& file : site.files) {
    expect(file.name, stateOf(site.pageNames[static_cast<size_t>(file.page)]) == ItemDone);
  }

  // The files on disk.
  std::set<std::string> onDisk;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(site.downloadPath, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory()) {
      f.Problem(f.corrupt, tag + "an unexpected folder: " + it->path().string());
      continue;
    }
    const std::string name = it->path().filename().string();
    if (name.ends_with(".part") || name.starts_with(".ng")) {
      f.Problem(f.temporaryLeft, tag + "temporary file left: " + it->path().string());
      continue;
    }
    if (it->path().parent_path() != site.downloadPath) {
      f.Problem(f.corrupt, tag + "a file outside its folder: " + it->path().string());
      continue;
    }
    onDisk.insert(name);
    ++f.filesChecked;
    const std::string content = ReadFile(it->path());
    f.bytesChecked += content.size();
    if (const auto page = site.pageByName.find(name); page != site.pageByName.end()) {
      if (content != site.pageBodies[static_cast<size_t>(page->second)]) {
        f.Problem(f.corrupt, tag + "page differs from what was sent: " + name);
      }
    } else if (const auto file = site.fileByName.find(name); file != site.fileByName.end()) {
      const FileSpec& sent = site.files[static_cast<size_t>(file->second)];
      if (sent.fault != Fault::None) {
        f.Problem(f.corrupt, tag + "a file whose download failed (" +
                                 kFaultNames[static_cast<int>(sent.fault)] +
                                 ") stands under its name: " + name);
      } else if (content != FileBody(sent.seed, sent.size)) {
        f.Problem(f.corrupt, tag + "file differs from what was sent: " + name);
      }
    } else {
      f.Problem(f.corrupt, tag + "a file no entry names: " + name);
    }
  }
  if (error) f.Problem(f.corrupt, tag + "cannot list " + site.downloadPath.string());

  // A downloaded entry has its file.
  for (const auto& [name, item] : entries) {
    if (item->m_nState == ItemDone && !onDisk.count(name)) {
      f.Problem(f.lost, tag + "downloaded but not on disk: " + item->m_strUrl);
    }
  }

  // Exactly one outcome in the log per entry that ran: the download, or the one reason it
  // ended otherwise; a failed write follows the download's record. Entries never taken have
  // none.
  std::unordered_map<std::string, std::vector<int32_t>> outcomes;
  for (const LogRecord& record : session.LogSnapshot()) {
    if (!record.argument.empty()) outcomes[record.argument].push_back(record.stringId);
  }
  for (const auto& [name, item] : entries) {
    const auto found = outcomes.find(item->m_strUrl);
    const std::vector<int32_t> ids =
        found == outcomes.end() ? std::vector<int32_t>{} : found->second;
    const ItemState state = item->m_nState;
    bool right = false;
    if (state == ItemWaiting) {
      right = ids.empty();
    } else if (state == ItemDone) {
      right = ids == std::vector<int32_t>{IDS_FILE_DOWNLOADED};
    } else {
      right = ids.size() == 1 && ids[0] != IDS_FILE_DOWNLOADED;
    }
    if (!right) {
      std::string text = tag + "state " + std::to_string(ToInt(state)) + " logged as [";
      for (int32_t id : ids) text += " " + std::to_string(id);
      f.Problem(f.outcomeLogErrors, text + " ]: " + item->m_strUrl);
    }
  }

  // The faults: injected when the fetch (or the write) met one; survived when the entry still
  // ended in a final state, not as a download, and nothing stands under its name.
  for (size_t i = 0; i < site.files.size(); ++i) {
    const FileSpec& file = site.files[i];
    const uint32_t requests = site.requests[i].load();
    if (requests > 1) ++f.repeatedRequests;
    const auto found = entries.find(file.name);
    const CDownloadItem* item = found == entries.end() ? nullptr : found->second;
    bool hit = false;
    switch (file.fault) {
      case Fault::None:
        if (item && item->m_nState == ItemFailed) {
          if (item->m_bAborted) {
            ++f.abortedFailures;
          } else {
            const auto logged = outcomes.find(item->m_strUrl);
            std::string ids;
            if (logged != outcomes.end()) {
              for (int32_t id : logged->second) ids += " " + std::to_string(id);
            }
            f.Problem(f.unplannedFailures,
                      tag + "failed without a fault (logged" + ids + "): " + item->m_strUrl);
          }
        }
        continue;
      case Fault::Truncated:
      case Fault::Stalled:
        hit = requests > 0;
        break;
      case Fault::Refused:
        hit = item && item->m_nTries > 0;
        break;
      case Fault::WriteFailure:
        hit = site.writeFaults[i].load() > 0;
        break;
    }
    if (!hit) continue;
    const int kind = static_cast<int>(file.fault);
    ++f.injected[kind];
    const std::optional<ItemState> state =
        item ? std::optional<ItemState>(item->m_nState.Get()) : std::nullopt;
    const bool final = state == ItemFailed || state == ItemSkipped || state == ItemNameClash ||
                       state == ItemBroken;
    if (final && !onDisk.count(file.name)) {
      ++f.survived[kind];
    } else if (item) {
      if (f.problems.size() < 40) {
        f.problems.push_back(tag + "fault not survived (" + kFaultNames[kind] + ", state " +
                             std::to_string(state ? ToInt(*state) : -1) + "): " + file.name);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  // The servers are ours, on loopback: no proxy of the environment may stand in between.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"}) {
    ::unsetenv(name);
  }
  // ThreadSanitizer starts a helper thread of its own with the first thread: one thread started
  // and joined first puts it into the baseline.
  std::thread([] {}).join();
  const size_t threadsAtStart = ThreadCount();
  const auto t0 = SteadyClock::now();

  std::filesystem::path root;
  if (o.dir.empty()) {
    char pattern[] = "/tmp/ng-soak-XXXXXX";
    if (!::mkdtemp(pattern)) {
      std::perror("soak: mkdtemp");
      return 2;
    }
    root = pattern;
  } else {
    root = o.dir;
    std::error_code error;
    std::filesystem::create_directories(root, error);
    // Files of an earlier run would meet the new downloads as name clashes.
    if (!std::filesystem::is_directory(root) || !std::filesystem::is_empty(root, error)) {
      std::fprintf(stderr, "soak: --dir must name an empty or new folder\n");
      return 2;
    }
  }
  SetIniPath((root / "no-such.ini").string());

  std::mt19937_64 random(o.seed);
  // Every kept-alive connection holds a server thread, and so does a stalled answer until its
  // stall is over: enough threads per host that a worker never waits for one.
  const int perHost = (o.sessions + o.hosts - 1) / o.hosts;
  auto server = std::make_unique<TestServer>(
      TestServer::Options{.hosts = static_cast<size_t>(o.hosts),
                          .threads = static_cast<size_t>(std::max(32, 8 * perHost))});
  std::vector<std::unique_ptr<RefusingPort>> refusing;
  for (int h = 1; h <= o.hosts; ++h) {
    refusing.push_back(std::make_unique<RefusingPort>("127.0.0." + std::to_string(h)));
  }
  ServerCounters counters;
  DesignatedWriteFaults writeFaults;
  std::vector<Site> sites(static_cast<size_t>(o.sessions));
  for (int s = 0; s < o.sessions; ++s) {
    Site& site = sites[static_cast<size_t>(s)];
    site.number = s;
    BuildSite(site, o, server->Port(), refusing[static_cast<size_t>(s % o.hosts)]->port, random);
    site.downloadPath = root / ("s" + std::to_string(s));
    std::filesystem::create_directories(site.downloadPath);
    RouteSite(*server, site, counters, o.stallMs);
    for (size_t i = 0; i < site.files.size(); ++i) {
      if (site.files[i].fault != Fault::WriteFailure) continue;
      writeFaults.table["s" + std::to_string(s) + "/" + site.files[i].name] = &site.writeFaults[i];
    }
  }

  HttpTimeouts timeouts;
  timeouts.connect = milliseconds(o.connectMs);
  timeouts.send = milliseconds(o.connectMs);
  timeouts.receive = milliseconds(o.receiveMs);
  FetchLimits limits;
  limits.writeFaults = &writeFaults;
  HttpItemPipeline pipeline(timeouts, limits);
  MemoryProfileStore profile;
  MainLoop loop;
  SetFrameSink(&loop);

  Findings f;
  ActionStats stats;
  size_t workersLeft = 0;
  size_t actionsDropped = 0;
  int deleteMismatches = 0;
  double crawlSeconds = 0;
  std::atomic<bool> finished{false};

  // A run that hangs says where, then ends: the script must not wait for ever.
  std::mutex watchMutex;
  std::condition_variable watchWake;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(watchMutex);
    if (watchWake.wait_for(lock, std::chrono::seconds(o.timeoutS), [&] { return finished.load(); }))
      return;
    std::fprintf(stderr, "soak: no end after %d s; sessions:\n", o.timeoutS);
    for (const Site& site : sites) {
      if (!site.session) continue;
      std::fprintf(stderr, "  session %d state %d stop %d downloaded %d skipped %d failed %d\n",
                   site.number, ToInt(site.session->m_nState.Get()),
                   site.session->m_bStop.Get() ? 1 : 0, site.session->m_nDownloaded.Get(),
                   site.session->m_nSkipped.Get(), site.session->m_nFailed.Get());
    }
    std::fflush(stderr);
    std::_Exit(3);
  });

  {
    CDocCore doc(profile, pipeline);
    doc.m_globals.Threads = o.sessions;
    doc.m_globals.AgentName = "Netgarner-soak";
    for (Site& site : sites) {
      NewSessionRequest request;
      request.type = SessionHtmlScan;
      request.url = site.startUrl;
      const std::string download = site.downloadPath.string();
      const bool shuffle = site.number % 4 == 3;
      request.userValues = [download, shuffle](CSession& s) {
        s.m_settings.DownloadPath = download;
        s.m_settings.DownloadLevel = 3;  // start page, its pages, their files
        s.m_settings.UseFileSizeFilter = false;
        s.m_settings.Randomize = shuffle;  // the worker's own shuffle after its first entry
      };
      site.session = doc.PrepareSession(request);
      site.sessionId = site.session->m_nId;
    }
    for (Site& site : sites) doc.SubmitSession(*site.session);

    Actions actions(doc, sites, o);
    std::atomic<bool> driverStop{false};
    std::atomic<uint64_t> driverSkipped{0};
    std::thread driver([&, seed = random()] {
      std::mt19937_64 r(seed);
      const int total = std::accumulate(std::begin(kActionWeights), std::end(kActionWeights), 0);
      std::uniform_int_distribution<int> pause(0, 2 * o.actionMs);
      std::uniform_int_distribution<int> pick(0, total - 1);
      std::uniform_int_distribution<int> sessionPick(0, o.sessions - 1);
      while (!driverStop.load()) {
        std::this_thread::sleep_for(milliseconds(pause(r)));
        int w = pick(r);
        size_t kind = 0;
        while (w >= kActionWeights[kind]) w -= kActionWeights[kind++];
        const int s = sessionPick(r);
        const uint64_t seed = r();
        if (!loop.PostAction([&actions, kind, s, seed] {
              actions.Run(static_cast<ActionKind>(kind), s, seed);
            })) {
          driverSkipped.fetch_add(1);
        }
      }
    });

    // The main loop, as the command line's: ticks on WM_APP_TICKNOW and on its timer.
    auto nextTick = SteadyClock::now();
    auto nextReport = SteadyClock::now() + std::chrono::seconds(10);
    std::vector<FrameMessage> messages;
    std::vector<MainLoop::Action> posted;
    for (;;) {
      loop.WaitAndTake(std::min(nextTick, nextReport), messages, posted);
      bool tick = false;
      for (const FrameMessage& m : messages) tick = tick || m.message == WM_APP_TICKNOW;
      for (MainLoop::Action& action : posted) action();
      const auto now = SteadyClock::now();
      if (now >= nextTick) {
        tick = true;
        nextTick = now + std::chrono::seconds(1);
      }
      if (tick) doc.OnTick();
      server->ClearRequests();  // the record of requests is not needed; it would only grow
      if (now >= nextReport) {
        nextReport = now + std::chrono::seconds(10);
        int64_t done = 0;
        for (const Site& site : sites) {
          done += site.session->m_nDownloaded.Get() + site.session->m_nSkipped.Get() +
                  site.session->m_nFailed.Get();
        }
        std::fprintf(stderr, "soak: %.0f s, %lld entries ended\n",
                     std::chrono::duration<double>(now - t0).count(), static_cast<long long>(done));
      }
      CSessionManager::Guard lock(doc.m_manager.m_cs);
      if (doc.m_manager.m_waiting.empty() && doc.m_manager.m_running.empty()) break;
    }
    crawlSeconds = std::chrono::duration<double>(SteadyClock::now() - t0).count();
    driverStop = true;
    driver.join();
    actionsDropped = loop.DropActions();
    doc.m_manager.JoinAll();
    workersLeft = doc.m_manager.WorkerCount();

    stats = actions.Stats();
    stats.skipped = driverSkipped.load();
    deleteMismatches = actions.DeleteMismatches();
    for (const Site& site : sites) {
      std::vector<const CDownloadItem*> deleted;
      for (const DeletedEntry& d : actions.Deleted()) {
        if (d.site == site.number) deleted.push_back(d.item.Get());
      }
      CheckSite(site, deleted, site.session->m_settings.DownloadRetries, f);
    }
    for (const Site& site : sites) {
      const SessionState state = site.session->m_nState;
      if (state != SessionClosed && state != SessionRemoving) {
        f.Problem(f.lost, "session " + std::to_string(site.number) + " not closed: state " +
                              std::to_string(ToInt(state)));
      }
    }
    // The document joins every worker and releases its sessions here; the driver's records of
    // deleted entries go before it.
  }
  SetFrameSink(nullptr);
  for (Site& site : sites) site.session.Reset();
  const uint64_t misrouted = counters.misrouted.load();
  const uint64_t served = counters.served.load();
  server->Stop();
  server.reset();
  refusing.clear();
  {
    std::lock_guard<std::mutex> lock(watchMutex);
    finished = true;
  }
  watchWake.notify_all();
  watchdog.join();
  const size_t threadsAtEnd = ThreadCount();
  if (threadsAtEnd != threadsAtStart) {
    for (const std::string& thread : Threads())
      f.problems.push_back("thread at the end: " + thread);
  }
  const long peakKb = PeakMemoryKb();

  if (!o.keep && o.dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // ---- the figures ----
  uint64_t injected = 0;
  uint64_t survived = 0;
  for (int k = 1; k < kFaultKinds; ++k) {
    injected += f.injected[k];
    survived += f.survived[k];
  }
  const uint64_t planned = static_cast<uint64_t>(o.sessions) * static_cast<uint64_t>(o.entries);
  std::printf("soak: %d sessions over %d loopback hosts, %d files and %d pages each (%llu files)\n",
              o.sessions, o.hosts, o.entries, o.pages + 1,
              static_cast<unsigned long long>(planned));
  std::printf("  crawl time                %.1f s (requests served %llu)\n", crawlSeconds,
              static_cast<unsigned long long>(served));
  std::printf("  faults injected           %llu  (", static_cast<unsigned long long>(injected));
  for (int k = 1; k < kFaultKinds; ++k) {
    std::printf("%s%s %llu", k > 1 ? ", " : "", kFaultNames[k],
                static_cast<unsigned long long>(f.injected[k]));
  }
  std::printf(")\n  faults survived           %llu  (", static_cast<unsigned long long>(survived));
  for (int k = 1; k < kFaultKinds; ++k) {
    std::printf("%s%s %llu", k > 1 ? ", " : "", kFaultNames[k],
                static_cast<unsigned long long>(f.survived[k]));
  }
  std::printf(")\n");
  static constexpr const char* kStateNames[] = {"waiting", "connecting", "receiving",
                                                "parsing", "done",       "failed",
                                                "skipped", "name clash", "broken"};
  std::printf("  entries                   %llu  (", static_cast<unsigned long long>(f.entries));
  for (int s = 0; s < 9; ++s) {
    std::printf("%s%s %llu", s > 0 ? ", " : "", kStateNames[s],
                static_cast<unsigned long long>(f.byState[s]));
  }
  std::printf(")\n");
  std::printf("  deleted by the driver     %llu\n", static_cast<unsigned long long>(f.deleted));
  std::printf("  left waiting by a stop    %llu\n",
              static_cast<unsigned long long>(f.waitingInStopped));
  std::printf("  not reached               %llu  (their page was aborted, deleted or ignored)\n",
              static_cast<unsigned long long>(f.notReached));
  std::printf("  failed after an abort     %llu  (no fault planned; aborted before the body)\n",
              static_cast<unsigned long long>(f.abortedFailures));
  std::printf("  failed without a cause    %llu\n",
              static_cast<unsigned long long>(f.unplannedFailures));
  std::printf("  outcomes logged wrongly   %llu\n",
              static_cast<unsigned long long>(f.outcomeLogErrors));
  std::printf("  entries lost              %llu\n", static_cast<unsigned long long>(f.lost));
  std::printf("  files checked             %llu  (%.1f MB), corrupt %llu\n",
              static_cast<unsigned long long>(f.filesChecked), f.bytesChecked / 1048576.0,
              static_cast<unsigned long long>(f.corrupt));
  std::printf("  files corrupt             %llu\n", static_cast<unsigned long long>(f.corrupt));
  std::printf("  temporary files left      %llu\n",
              static_cast<unsigned long long>(f.temporaryLeft));
  std::printf("  threads                   %zu at start, %zu at the end; workers left %zu\n",
              threadsAtStart, threadsAtEnd, workersLeft);
  // The server's side (routes, bodies it generates) is in the same process and in the figure.
  std::printf(
      "  peak memory (VmHWM)       %.1f MB  (%.2f kB per entry, the test server included)\n",
      peakKb / 1024.0, f.entries ? static_cast<double>(peakKb) / f.entries : 0.0);
  std::printf("  driver actions           ");
  for (size_t k = 0; k < static_cast<size_t>(ActionKind::Count); ++k) {
    std::printf("%s %s %llu", k ? "," : "", kActionNames[k],
                static_cast<unsigned long long>(stats.run[k]));
  }
  std::printf(
      "\n                            (aborts that met a transfer %llu, entries moved %llu, "
      "keywords added %llu, no target %llu, not posted %llu, dropped at the end %zu)\n",
      static_cast<unsigned long long>(stats.abortsTaken),
      static_cast<unsigned long long>(stats.entriesMoved),
      static_cast<unsigned long long>(stats.keywordsAdded),
      static_cast<unsigned long long>(stats.noTarget),
      static_cast<unsigned long long>(stats.skipped), actionsDropped);
  if (f.repeatedRequests) {
    std::printf("  files asked more than once %llu\n",
                static_cast<unsigned long long>(f.repeatedRequests));
  }
  for (const std::string& problem : f.problems) std::printf("  ! %s\n", problem.c_str());

  bool ok = true;
  auto require = [&ok](bool condition, const char* what) {
    if (condition) return;
    std::printf("FAILED: %s\n", what);
    ok = false;
  };
  require(f.lost == 0, "entries lost");
  require(f.corrupt == 0, "files corrupt");
  require(f.temporaryLeft == 0, "temporary files left");
  require(f.unplannedFailures == 0, "entries failed without a fault or an abort");
  require(f.outcomeLogErrors == 0, "outcomes logged wrongly");
  require(f.repeatedEntries == 0 && f.foreignEntries == 0,
          "queue holds repeated or foreign entries");
  require(survived == injected, "faults not survived");
  require(injected > 0 || planned * (o.truncated + o.refused + o.stalled + o.writeFailures) < 100,
          "no fault was injected");
  require(misrouted == 0, "requests reached the wrong host");
  require(workersLeft == 0 && threadsAtEnd == threadsAtStart, "threads left running");
  require(deleteMismatches == 0, "DeleteEntries removed other entries than selected");
  std::printf(ok ? "soak: PASSED\n" : "soak: FAILED\n");
  return ok ? 0 : 1;
}
