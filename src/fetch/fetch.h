// The transfer of one queue entry into memory: HTTP and HTTPS through the worker's internet
// session, or a local file for a "file:" URL, with the status mapping, the checks on the body,
// the byte counters and the entry's outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/outcome.h"
#include "platform/url_parts.h"

class HostPacer;
class OutputFile;
class SavedFiles;
class AheadTransfers;
struct EntryRequest;
class WriteFaults;
class CDownloadItem;
struct EntryAnswer;
class CSession;
class HttpSession;
class Transfer;

// The most body bytes held in memory for one entry. A longer body, or an announced length above
// it, ends the entry as a failed download: a server sending without end must not exhaust memory.
inline constexpr uint64_t kMaxBodyBytes = uint64_t{1} << 30;
// Bytes asked for per read.
inline constexpr size_t kReadBlockBytes = 2047;
// A body of unannounced length grows in steps of at least this much.
inline constexpr size_t kBodyGrowStep = 102400;

// How the fetch of an entry that has a local path keeps and continues partial bodies (Process
// gives it). A 200 answer with a validator whose body reaches kPartialKeepBytes goes on into a
// hidden file beside localPath (the spill file, made as a partial one), named in the entry's
// m_pPartial; a fetch with resumeFrom asked for the rest of that file.
struct PartialKeeping {
  std::string localPath;    // the entry's local path, as MakeLocalPath gives it
  uint64_t resumeFrom = 0;  // the size of the kept body this fetch asks the rest of; 0: whole
  // Set by the fetch: the answer to the range request did not fit the kept body, which is gone;
  // a whole request is to be made instead.
  bool startOver = false;
};

struct FetchLimits {
  uint64_t maxBodyBytes = kMaxBodyBytes;  // tests lower it
  // Where a body longer than kBodyInMemoryBytes goes while it arrives: with it, body ends empty
  // and the file holds the whole body; without it, every body is held in memory.
  OutputFile* spill = nullptr;
  // Given, the entries' output files are written through it (a load test's failing disk).
  WriteFaults* writeFaults = nullptr;
  // Given, it gets the URL a redirected answer really came from (empty when none was).
  std::string* finalUrl = nullptr;
  // Given, each request to a server waits for its turn there and notes the server's Retry-After.
  HostPacer* pacer = nullptr;
  // Given, every file saved is entered in it (for the link conversion at the session's end).
  SavedFiles* saved = nullptr;
  // Given, a transfer started there ahead of the entry's turn is taken over.
  AheadTransfers* ahead = nullptr;
  // The request lines that make the request depend on the entry's existing file (UpdateCondition);
  // empty for a plain request. A 304 answer to such a request leaves the entry up to date.
  std::string condition;
  // Given, it gets the Last-Modified time of a 200 answer (seconds since 1970), when it has one.
  std::optional<int64_t>* lastModified = nullptr;
  // Given, it gets the ETag and Last-Modified time of a 200 answer (for the session's journal).
  EntryAnswer* answer = nullptr;
  // Given (with spill), partial bodies are kept and continued; condition then holds the range
  // request's lines (ContinueCondition) when partial->resumeFrom is set.
  PartialKeeping* partial = nullptr;
};

// The outcome of a final status other than 200: the entry's state and the message id.
Outcome OutcomeOfStatus(int32_t status);

// The file system path of a "file:" URL: on Windows the URL with every "file:///" removed
// ('file:///C:/x/a.jpg' is 'C:/x/a.jpg'), elsewhere with every "file://" in front of a '/'
// removed ('file:///tmp/a.html' is '/tmp/a.html'). A URL naming a server
// ('file://server/share/a.jpg') keeps its prefix, and so names no file that can be opened.
std::string LocalFilePath(const std::string& url);

// What Fetch left its entry with: the whole, accepted body (the entry is ItemDone), the outcome
// that ends the entry, which the caller applies with CDownloadItem::SetOutcome, the word that the
// file of a conditional request is current (IsUpToDate: no body, no outcome), or nothing at all
// when the session was no longer valid.
class [[nodiscard]] FetchResult {
 public:
  FetchResult(StepResult step) : m_step(std::move(step)) {}     // NOLINT: fetched, or its outcome
  FetchResult(Outcome outcome) : m_step(std::move(outcome)) {}  // NOLINT: ends the entry
  static FetchResult SessionGone() {
    FetchResult gone{StepResult::Pass()};
    gone.m_bGone = true;
    return gone;
  }
  // The server said the entry's existing file is current: no body, no outcome.
  static FetchResult UpToDate() {
    FetchResult current{StepResult::Pass()};
    current.m_bUpToDate = true;
    return current;
  }

  bool Fetched() const { return !m_bGone && !m_bUpToDate && m_step.Passed(); }
  bool IsUpToDate() const { return m_bUpToDate; }
  explicit operator bool() const { return Fetched(); }
  bool HasOutcome() const { return !m_step.Passed(); }
  // Only for a result that has an outcome.
  const Outcome& outcome() const& { return m_step.outcome(); }

 private:
  StepResult m_step;
  bool m_bGone = false;
  bool m_bUpToDate = false;
};

// Fetches the entry into body (empty on entry, owned by the caller). host, object, port and
// service are the parts of the entry's URL. Fetched when body holds the whole, accepted body and
// the entry is ItemDone, not yet counted or logged as downloaded (CountDownloaded); otherwise the
// outcome that ends the entry, with a reason where one is known; up to date when a request made
// conditional by limits.condition got 304 (the entry is left for the caller to end); or, without
// any outcome, when the session is no longer valid. The fetch logs no outcome itself: the caller
// applies it. While the transfer is open it is published in the entry's m_pFile (and the entry in
// the session's m_pCurrentItem) under m_csSession, so that another thread can abort it. Runs on the
// session's worker; nothing is thrown.
FetchResult Fetch(CDownloadItem& item, CSession& session, HttpSession& http,
                  const std::string& host, std::string object, uint16_t port, ServiceType service,
                  std::string& body, const FetchLimits& limits = {});

// The request the entry of host, object, port and service sends: its URL, the session's login
// where it goes to the session's own origin, the compatibility mode's headers, then the
// condition lines (UpdateCondition).
EntryRequest RequestOf(CSession& session, const std::string& host, const std::string& object,
                       uint16_t port, ServiceType service, const std::string& condition = {});

// True when the session replaces an existing file only once its server says it changed
// (DuplicateAction Update; an Image Scan always overwrites).
bool UpdatesFiles(const CSession& session);

// The request lines that ask for the entry only if it changed since its file at path (a local
// path as MakeLocalPath gives it) was written: "If-None-Match" with the ETag an earlier run
// recorded for its URL, else "If-Modified-Since" with the file's modification time. Empty when the
// session does not update files, when there is no such file, and for the pages and style sheets of
// a session that converts links (their files hold converted links).
std::string UpdateCondition(const CDownloadItem& item, const CSession& session,
                            const std::string& path);

// The size of the entry's kept partial body when it can be continued: its m_pPartial names a
// regular file of at least kPartialKeepBytes. 0 otherwise.
uint64_t UsablePartialSize(const CDownloadItem& item);

// The request lines that ask for the rest of the entry's kept partial body of size bytes, as
// long as the server still has the body its validator names ("Range", "If-Range").
std::string ContinueCondition(const CDownloadItem& item, uint64_t size);

// The condition text of the entry's request (RequestOf): the rest of a kept partial body that can
// be continued (resumeFrom gets its size), else the update condition of the file at path.
std::string EntryCondition(const CDownloadItem& item, const CSession& session,
                           const std::string& path, uint64_t& resumeFrom);

// Forgets the entry's kept partial body: its hidden file removed, m_pPartial reset, the journal
// told. Nothing happens without one.
void DropPartial(CDownloadItem& item, CSession& session);

// The key of the entry's hidden partial file name (PartialFileName): the same for a URL in every
// run.
uint64_t PartialFileKey(const CDownloadItem& item);

// Counts a fetched entry as downloaded (the session's m_nDownloaded, the run's TotalFiles and
// TotalBytes) and logs 131. Called once its body stands under its final name, or, for an entry
// that is not written, once it was received and checked.
void CountDownloaded(CDownloadItem& item, CSession& session);

// The HTTP half of Fetch from the request on: sends it on transfer (already published in the
// entry's m_pFile by the caller), maps the status, applies the size and Location rules and reads
// the body. Passes when body holds the whole, accepted body (the entry is ItemDone), or gives the
// entry's outcome for the caller to apply. refusedHop is where the request's hop check left the
// outcome of a redirection it refused: a request that fails ends with it. Split out so that
// anything able to play a server through a Transfer (the fuzz target) drives exactly the code the
// worker runs.
StepResult ReceiveResponse(CDownloadItem& item, CSession& session, Transfer& transfer,
                           std::string object, bool compatible, std::string& body,
                           const FetchLimits& limits = {},
                           const std::optional<Outcome>* refusedHop = nullptr);
