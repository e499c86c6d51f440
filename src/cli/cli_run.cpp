#include "cli/cli_run.h"

#ifdef _WIN32
#include <windows.h>
#undef FormatMessage
#else
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_sink.h"
#include "cli/cli_values.h"
#include "cli/exit_codes.h"
#include "core/document.h"
#include "core/ref_counted.h"
#include "core/scan_setup.h"
#include "core/session.h"
#include "core/session_journal.h"
#include "core/states.h"
#include "fetch/http_pipeline.h"
#include "links/local_path.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/url_parts.h"
#include "settings/field_checks.h"
#include "settings/ini_file.h"
#include "settings/messages.h"
#include "settings/setting_fields.h"
#include "settings/site_overrides.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kProgram = "netgarner-cli: ";
constexpr milliseconds kTickInterval{5000};  // the frame's timer
constexpr milliseconds kProgressInterval{250};
constexpr milliseconds kInterruptPoll{100};  // also the most a log record waits to be printed
constexpr auto kRateWindow = std::chrono::seconds(2);

// ---- Ctrl+C ----

std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

#ifdef _WIN32
// The console's handler runs on a thread of its own; the second Ctrl+C ends the program at once.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (g_interrupts.fetch_add(1) >= 1) ::ExitProcess(ExitInterrupted);
  return TRUE;
}
#else
extern "C" void OnInterrupt(int) {
  if (g_interrupts.fetch_add(1) >= 1) _exit(ExitInterrupted);
}
#endif

// ---- the password ----

#ifndef _WIN32
std::atomic<bool> g_promptInterrupted{false};
extern "C" void OnPromptInterrupt(int) { g_promptInterrupted = true; }
#endif

// Reads a line from the terminal without echo. False when Ctrl+C ended the prompt; the
// terminal's echo is back on either way.
bool PromptPassword(const std::string& user, std::ostream& err, std::string& password) {
  err << "Password for " << user << ": " << std::flush;
#ifdef _WIN32
  // The console's echo off for the line; Ctrl+C ends the read (the handler counts it).
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  const bool haveConsole = ::GetConsoleMode(input, &saved) != FALSE;
  if (haveConsole) ::SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  const int interruptsBefore = g_interrupts.load();
  const bool read = static_cast<bool>(std::getline(std::cin, password));
  if (haveConsole) ::SetConsoleMode(input, saved);
  const bool ok = read && g_interrupts.load() == interruptsBefore;
#else
  termios saved{};
  const bool haveTerm = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (haveTerm) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  // Without SA_RESTART, so that Ctrl+C ends the read and the echo can be restored.
  struct sigaction prompt {
  }, previous{};
  prompt.sa_handler = OnPromptInterrupt;
  sigemptyset(&prompt.sa_mask);
  sigaction(SIGINT, &prompt, &previous);
  bool ok = true;
  for (;;) {
    char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1 && c != '\n') {
      password += c;
      continue;
    }
    if (n < 0 && errno == EINTR && !g_promptInterrupted) continue;
    ok = !g_promptInterrupted;
    break;
  }
  sigaction(SIGINT, &previous, nullptr);
  if (haveTerm) (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
  err << "\n" << std::flush;
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return ok;
}

// ---- checks of the command line that need no files ----

bool IsUsableStartUrl(const std::string& cleaned) {
  UrlParts parts;
  if (!ParseUrl(cleaned, parts)) return false;
  return parts.service == ServiceHttp || parts.service == ServiceHttps ||
         parts.service == ServiceFile;
}

struct ScanPlan {
  int32_t type = SessionHtmlScan;
  std::vector<std::string> urls;
  int32_t imageLast = 0;
  ScanValues values;
  std::string user;
  std::string password;
};

// Fills the plan, or prints the usage error and returns its exit code.
std::optional<int> PlanScan(const CliOptions& o, CliConsole& c, ScanPlan& plan) {
  if (auto error = ResolveScanValues(o, plan.values)) {
    c.err << kProgram << *error << "\n";
    return ExitUsage;
  }
  if (o.command == CliCommand::Html) {
    plan.type = SessionHtmlScan;
    for (const auto& url : o.urls) {
      if (auto warning = CheckUrlText(url)) {
        c.err << kProgram << "URL " << EscapeControls(url) << ": " << *warning << "\n";
        return ExitUsage;
      }
      std::string shown = url, user, password;
      SplitSourceUrl(shown, user, password);  // a password is never echoed
      if (!IsUsableStartUrl(CleanHtmlUrl(shown))) {
        c.err << kProgram
              << "not a usable start URL (http, https or file): " << EscapeControls(shown) << "\n";
        return ExitUsage;
      }
      plan.urls.push_back(url);
    }
  } else {
    plan.type = SessionImageScan;
    if (auto warning = CheckUrlText(o.sample)) {
      c.err << kProgram << "SAMPLE_URL: " << *warning << "\n";
      return ExitUsage;
    }
    // Numbered as the session will number it: without a login or fragment.
    std::string sample = o.sample, user, password;
    SplitSourceUrl(sample, user, password);
    ImageUrlParse parse;
    if (!ParseImageUrl(sample, parse)) {
      c.err << kProgram << MessageText(IDS_INVALID_IMAGE_URL) << "\n";
      return ExitUsage;
    }
    if (o.resume && !o.last && !o.count) {
      plan.imageLast = parse.first;  // unused: a resumed series keeps its journal's range
    } else if (auto error = ResolveImageLast(parse, o, plan.imageLast)) {
      c.err << kProgram << *error << "\n";
      return ExitUsage;
    }
    plan.urls.push_back(o.sample);
  }
  if (o.user) {
    plan.user = *o.user;
#ifdef _WIN32
    // The wide environment: the narrow one is in the ANSI code page.
    const wchar_t* wideEnv = _wgetenv(L"NETGARNER_PASSWORD");
    const std::string fromEnv = wideEnv ? PathToUtf8(std::filesystem::path(wideEnv)) : "";
    const char* env = wideEnv ? fromEnv.c_str() : nullptr;
#else
    const char* env = std::getenv("NETGARNER_PASSWORD");
#endif
    if (env) {
      plan.password = env;
    } else if (c.inputIsTerminal) {
      if (!PromptPassword(plan.user, c.err, plan.password)) return ExitInterrupted;
    }
  }
  return std::nullopt;
}

// ---- the scan's main loop ----

struct Tracked {
  CRefHolder<CSession> session;
  bool resumed = false;  // reopened from its journal: resumed rather than submitted
  size_t printed = 0;    // log records written so far
};

class ScanLoop {
 public:
  ScanLoop(CDocCore& doc, CliFrameSink& sink, CliConsole& console, const CliOptions& options)
      : m_doc(doc),
        m_sink(sink),
        m_console(console),
        m_quiet(options.quiet),
        m_progress(console.errIsTerminal && !options.noProgress && !options.quiet) {}

  void Track(CRefHolder<CSession> session, bool resumed = false) {
    // A resumed session's earlier records were printed by the run that wrote them.
    const size_t printed = resumed ? session->LogSize() : 0;
    m_sessions.push_back({std::move(session), resumed, printed});
  }
  std::vector<Tracked>& Sessions() { return m_sessions; }

  // Runs until no session waits or runs, or until Ctrl+C; then every worker has been joined,
  // every record and summary printed. Returns the exit code.
  int Run() {
    auto now = SteadyClock::now();
    auto nextTick = now + kTickInterval;
    auto nextProgress = now;
    bool interrupted = false;
    for (;;) {
      if (InterruptRequested()) {
        interrupted = true;
        break;
      }
      now = SteadyClock::now();
      auto deadline = std::min(nextTick, now + kInterruptPoll);
      if (m_progress) deadline = std::min(deadline, nextProgress);
      bool tick = false;
      for (const FrameMessage& m : m_sink.WaitAndTake(deadline)) {
        if (m.message == WM_APP_TICKNOW) tick = true;
        // WM_CLOSE (QuitWhenDone) has nothing to close here: the loop ends by itself.
      }
      now = SteadyClock::now();
      if (now >= nextTick) {
        tick = true;
        nextTick = now + kTickInterval;
      }
      if (tick) m_doc.OnTick();
      PrintNewRecords();
      if (m_progress && now >= nextProgress) {
        DrawProgress(now);
        nextProgress = now + kProgressInterval;
      }
      if (NothingWaitsOrRuns()) break;
    }

    if (interrupted) {
      // Waiting sessions are stopped too, so that they are removed unstarted; then the close
      // of the desktop program: stop what runs and wait a little; then every worker is joined
      // (the aborts reach blocked reads, so this is prompt).
      {
        CSessionManager::Guard lock(m_doc.m_manager.m_cs);
        for (CSession* session : m_doc.m_manager.m_waiting) session->m_bStop = true;
      }
      m_doc.m_manager.StopAllAndWait();
    }
    // A worker logs "Session closed." after the state change the scheduler sweeps on, so the
    // last records are in only once the workers are joined.
    m_doc.m_manager.JoinAll();
    PrintNewRecords();
    ClearProgress();
    for (const Tracked& t : m_sessions)
      m_console.out << FormatSummary(Summarise(*t.session)) << "\n";
    m_console.out.flush();
    if (interrupted) return ExitInterrupted;
    return AnyEntryFailed() ? ExitSomeFailed : ExitOk;
  }

 private:
  bool NothingWaitsOrRuns() const {
    CSessionManager::Guard lock(m_doc.m_manager.m_cs);
    return m_doc.m_manager.m_waiting.empty() && m_doc.m_manager.m_running.empty();
  }

  void PrintNewRecords() {
    bool wrote = false;
    for (Tracked& t : m_sessions) {
      if (t.session->LogSize() == t.printed) continue;
      std::vector<LogRecord> records = t.session->LogSnapshot(t.printed);
      t.printed += records.size();
      for (const LogRecord& r : records) {
        if (m_quiet && !ShownWhenQuiet(r)) continue;
        if (!wrote) ClearProgress();
        wrote = true;
        m_console.out << FormatLogLine(t.session->m_nId, r) << "\n";
      }
    }
    if (wrote) m_console.out.flush();
  }

  void DrawProgress(SteadyClock::time_point now) {
    ProgressInfo p;
    {
      CSessionManager::Guard lock(m_doc.m_manager.m_cs);
      p.running = m_doc.m_manager.m_running.size();
      p.waiting = m_doc.m_manager.m_waiting.size();
    }
    for (const Tracked& t : m_sessions) {
      const CSession& s = *t.session;
      p.done += int64_t{s.m_nDownloaded} + s.m_nUpToDate + s.m_nSkipped + s.m_nFailed;
      p.bytes += s.m_nBytes;
      CSession::Guard queue(s.m_csQueue);
      p.queued += static_cast<int64_t>(s.m_queue.size());
    }
    m_rate.push_back({now, p.bytes});
    while (m_rate.size() > 2 && now - m_rate.front().first > kRateWindow) m_rate.pop_front();
    const double seconds = std::chrono::duration<double>(now - m_rate.front().first).count();
    if (seconds > 0) {
      p.bytesPerSecond = static_cast<double>(p.bytes - m_rate.front().second) / seconds;
    }
    m_console.err << "\r" << FormatProgress(p) << "\x1b[K" << std::flush;
    m_progressShown = true;
  }

  void ClearProgress() {
    if (!m_progressShown) return;
    m_console.err << "\r\x1b[K" << std::flush;
    m_progressShown = false;
  }

  static SessionSummary Summarise(const CSession& s) {
    SessionSummary summary;
    summary.id = s.m_nId;
    summary.url = s.m_nType == SessionImageScan ? s.m_strImageUrl.Get() : s.m_strUrl.Get();
    summary.started = s.m_tStart != 0;
    summary.downloaded = s.m_nDownloaded;
    summary.upToDate = s.m_nUpToDate;
    summary.skipped = s.m_nSkipped;
    summary.failed = s.m_nFailed;
    summary.bytes = s.m_nBytes;
    const std::time_t start = s.m_tStart, end = s.m_tEnd;
    summary.seconds = end >= start ? static_cast<int64_t>(end - start) : 0;
    return summary;
  }

  // Final states count: an entry that failed or stayed broken, or one that a run to its end
  // never processed (a worker that could not open its internet session, an exception that
  // ended the session early), makes the run a failure.
  bool AnyEntryFailed() const {
    for (const Tracked& t : m_sessions) {
      CSession::Guard queue(t.session->m_csQueue);
      for (const CDownloadItem* item : t.session->m_queue) {
        const ItemState state = item->m_nState;
        if (state == ItemFailed || state == ItemBroken || state < ItemDone) return true;
      }
    }
    return false;
  }

  CDocCore& m_doc;
  CliFrameSink& m_sink;
  CliConsole& m_console;
  const bool m_quiet;
  const bool m_progress;
  bool m_progressShown = false;
  std::vector<Tracked> m_sessions;
  std::deque<std::pair<SteadyClock::time_point, uint64_t>> m_rate;
};

bool CreateDownloadFolder(const CSession& session, std::string& error) {
  const std::string folder = DownloadFolder(session);
  const std::filesystem::path native = ToNativePath(folder);
  std::error_code ec;
  std::filesystem::create_directories(native, ec);
  if (std::filesystem::is_directory(native)) return true;
  error = "cannot create the download folder " + PathToUtf8(native) +
          (ec ? ": " + ec.message() : std::string());
  return false;
}

void Warn(CliConsole& c, const std::string& warning) {
  c.err << kProgram << "warning: " << EscapeControls(warning) << "\n";
}

// The list values this run takes from the profile and the sites' sections that are written with
// ',' and no ';': they are used as written, and probably not as meant.
void WarnOfCommaLists(const ScanPlan& plan, const SessionSettings& defaults, const IniFile& ini,
                      CliConsole& c) {
  for (const SessionField& f : SessionProfileFields()) {
    if (f.kind != FieldKind::List) continue;
    const bool overridden = std::any_of(plan.values.session.begin(), plan.values.session.end(),
                                        [&f](const SessionValue& v) { return v.field == &f; });
    if (overridden) continue;
    if (auto warning = ListSeparatorWarning(f.name, (defaults.*f.text).Get())) {
      Warn(c, std::string("profile [") + kSessionSection + "] " + *warning);
    }
  }
  std::vector<std::string> told;
  for (const std::string& url : plan.urls) {
    for (const std::string& warning : SiteListWarnings(url, ini)) {
      if (std::find(told.begin(), told.end(), warning) != told.end()) continue;
      Warn(c, GetIniPath() + " " + warning);
      told.push_back(warning);
    }
  }
}

int RunScan(const CliOptions& o, const ScanPlan& plan, CliConsole& c, ProfileStore& profile) {
  IniFile ini;
  std::string error;
  if (!IniFile::Load(GetIniPath(), ini, &error)) {
    c.err << kProgram << error << "\n";
    return ExitFiles;
  }
  if (o.iniPath) {
    // A file named on the command line is meant to exist: a misspelt name must not pass unnoticed.
    std::error_code ec;
    if (!std::filesystem::exists(ToNativePath(*o.iniPath), ec)) {
      Warn(c, "--ini " + *o.iniPath + ": no such file; no site overrides apply");
    }
  }

  // The sink outlives the document, whose manager joins every worker that might still post.
  CliFrameSink sink;
  SetFrameSink(&sink);
  HttpItemPipeline pipeline;
  int code = ExitOk;
  {
    CDocCore doc(profile, pipeline);
    ApplyGlobalValues(plan.values.global, doc.m_globals);
    WarnOfCommaLists(plan, doc.m_defaults, ini, c);
    ScanLoop loop(doc, sink, c, o);
    const auto commandLineValues = [&plan](CSession& s) {
      ApplySessionValues(plan.values.session, s.m_settings);
      // A site's "MaxThreads" is an ini value; the command line's own Threads wins over it.
      ApplyGlobalValues(plan.values.global, *s.m_pGlobal);
    };
    for (const std::string& url : plan.urls) {
      NewSessionRequest request;
      request.type = plan.type;
      request.url = url;
      request.user = plan.user;
      request.password = plan.password;
      request.userValues = [&plan, &commandLineValues](CSession& s) {
        commandLineValues(s);
        if (s.m_nType == SessionImageScan) s.m_nImageLast = plan.imageLast;
      };
      CRefHolder<CSession> session = doc.PrepareSession(request);
      const std::vector<JournalSummary> earlier =
          UnfinishedJournals(doc.m_strJournalFolder, session->m_nType, session->m_strUrl.Get(),
                             DownloadFolder(*session));
      if (!o.resume) {
        if (!earlier.empty()) {
          c.err << kProgram
                << FormatEarlierSession(earlier.front().processed, earlier.front().total) << "\n";
        }
        loop.Track(std::move(session));
        continue;
      }
      if (earlier.empty()) {
        c.err << kProgram << "no unfinished session of " << EscapeControls(session->m_strUrl.Get())
              << " into " << EscapeControls(PathToUtf8(ToNativePath(DownloadFolder(*session))))
              << " to resume (a session keeps a journal with KeepJournal=1)\n";
        code = ExitUsage;
        break;
      }
      std::string reopenError;
      CRefHolder<CSession> reopened =
          doc.ReopenSession(earlier.front().path, reopenError, std::move(session));
      if (!reopened) {
        c.err << kProgram << "cannot resume from " << EscapeControls(earlier.front().path) << ": "
              << EscapeControls(reopenError) << "\n";
        code = ExitFiles;
        break;
      }
      commandLineValues(*reopened);
      // A journal never holds the password: the login goes on only with the one given now.
      if (!plan.user.empty() && reopened->m_strUser.Get() == plan.user) {
        reopened->m_strPassword = plan.password;
      } else if (!reopened->m_strUser.Get().empty()) {
        Warn(c, "the session logged in as " + reopened->m_strUser.Get() + "; give --user " +
                    reopened->m_strUser.Get() + " to log in again");
      }
      loop.Track(std::move(reopened), true);
    }
    for (Tracked& t : loop.Sessions()) {
      if (code != ExitOk) break;
      if (!CreateDownloadFolder(*t.session, error)) {
        c.err << kProgram << error << "\n";
        code = ExitFiles;
        break;
      }
    }
    if (code == ExitOk && doc.m_globals.Threads < 1) {
      c.err << kProgram << "No session can start: Threads is " << doc.m_globals.Threads.Get()
            << ".\n";
      code = ExitUsage;
    }
    if (code == ExitOk) {
      for (Tracked& t : loop.Sessions()) {
        if (!t.resumed) {
          doc.SubmitSession(*t.session);
          continue;
        }
        doc.AddStoppedSession(*t.session);
        (void)doc.ResumeSession(*t.session);
      }
      code = loop.Run();
    }
  }
  SetFrameSink(nullptr);
  return code;
}

int RunSettings(const CliOptions& o, const ScanValues& values, CliConsole& c,
                ProfileStore& profile) {
  HttpItemPipeline pipeline;  // no session runs here
  CDocCore doc(profile, pipeline);
  if (o.assignments.empty()) {
    c.out << FormatSettingsListing(doc.m_globals, doc.m_defaults) << std::flush;
    return ExitOk;
  }
  ApplyGlobalValues(values.global, doc.m_globals);
  ApplySessionValues(values.session, doc.m_defaults);
  if (!doc.SaveProfile()) {
    c.err << kProgram << "cannot write the profile\n";
    return ExitFiles;
  }
  return ExitOk;
}

}  // namespace

void InstallInterruptHandler() {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
#endif
}

bool InterruptRequested() { return g_interrupts.load() > 0; }

int RunCli(const CliOptions& o, CliConsole& c) {
  // Usage errors first: they are found without any file.
  ScanValues stored;
  ScanPlan plan;
  if (o.command == CliCommand::Settings) {
    if (auto error = ResolveStoredValues(o.assignments, stored)) {
      c.err << kProgram << *error << "\n";
      return ExitUsage;
    }
  } else if (auto code = PlanScan(o, c, plan)) {
    return *code;
  }
  for (const std::string& warning : stored.warnings) Warn(c, warning);
  for (const std::string& warning : plan.values.warnings) Warn(c, warning);

  if (o.iniPath) SetIniPath(*o.iniPath);
  std::string error;
  std::string warning;
  const std::string path = o.profilePath.value_or(DefaultProfilePath());
  std::unique_ptr<ProfileStore> profile = OpenFileProfileStore(path, error, &warning);
  if (!profile) {
    c.err << kProgram << error << "\n";
    return ExitFiles;
  }
  if (!warning.empty()) Warn(c, warning);
  if (o.command == CliCommand::Settings) return RunSettings(o, stored, c, *profile);
  return RunScan(o, plan, c, *profile);
}
