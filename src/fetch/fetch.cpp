#include "fetch/fetch.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/session.h"
#include "core/sip_hash.h"
#include "fetch/content_check.h"
#include "fetch/fetch_ahead.h"
#include "fetch/host_pacer.h"
#include "fetch/retry_after.h"
#include "fetch/save_file.h"
#include "links/prefetch_filter.h"
#include "platform/ascii.h"
#include "platform/file_write.h"
#include "platform/http_session.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text_replace.h"
#include "platform/transfer.h"
#include "platform/url_parts.h"
#include "settings/messages.h"
#include "settings/session_settings.h"

namespace {

// A local file opened for reading, read in blocks like a transfer.
class LocalFile {
 public:
  LocalFile() = default;
  ~LocalFile() {
    if (m_file) std::fclose(m_file);
  }
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  // Only a regular file counts: a folder, a device or a pipe cannot be fetched.
  bool Open(const std::string& path) {
    const std::filesystem::path native = Utf8ToPath(path);
    // A path that is not absolute is a URL that named a server ('file://server/share/a.jpg'):
    // never read relative to wherever the program happens to run.
    if (!native.is_absolute()) {
      m_strError = "not a local path";
      return false;
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(native, error);
    if (!std::filesystem::is_regular_file(status)) {
      if (error)
        m_strError = error.message();
      else if (status.type() == std::filesystem::file_type::not_found)
        m_strError = "no such file";
      else
        m_strError = "not a regular file";
      return false;
    }
    m_file = OpenFileForReading(native);
    if (!m_file) m_strError = std::strerror(errno);
    return m_file != nullptr;
  }

  // Why Open or Read failed.
  const std::string& Error() const { return m_strError; }

  int64_t Read(char* buffer, size_t count) {
    const size_t n = std::fread(buffer, 1, count, m_file);
    if (n == 0 && std::ferror(m_file)) {
      m_strError = std::strerror(errno);
      return -1;
    }
    return static_cast<int64_t>(n);
  }

 private:
  FILE* m_file = nullptr;
  std::string m_strError;
};

// Gives the body's memory back: after a failure past the in-memory limit nothing of it is kept.
void ReleaseBody(std::string& body) { std::string().swap(body); }

// Appends a block, growing the buffer in whole steps and at least doubling it, so that a body
// of unannounced length costs linear time; the buffer never grows past the limit.
void AppendBlock(std::string& body, const char* block, size_t count, uint64_t limit) {
  const size_t need = body.size() + count;
  if (need > body.capacity()) {
    const size_t steps = (need + kBodyGrowStep - 1) / kBodyGrowStep * kBodyGrowStep;
    size_t grown = std::max(steps, body.capacity() * 2);
    if (grown > limit) grown = static_cast<size_t>(std::max<uint64_t>(need, limit));
    body.reserve(grown);
  }
  body.append(block, count);
}

// Reads until the block is full or the body ends, as a read that waits for a whole block does:
// the first block is examined on its own, and a server that sends a few bytes at a time must not
// have a handful of them judged as the whole. Bytes read, or -1 when a read failed.
template <class ReadBlock>
int64_t ReadWholeBlock(ReadBlock& read, char* block, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const int64_t n = read(block + filled, size - filled);
    if (n < 0) return -1;
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(filled);
}

// The status line of the final answer ("HTTP/1.1 404 Not Found"): the reason of an outcome
// that a status decided.
std::string StatusLine(const Transfer& transfer) {
  const std::string& headers = transfer.RawHeaders();
  std::string line = headers.substr(0, headers.find_first_of("\r\n"));
  if (line.empty()) line = "HTTP status " + std::to_string(transfer.StatusCode());
  return line;
}

// The transfer's own description of a failure, or its kind when the library gave none.
std::string FailureText(const Transfer& transfer) {
  const std::string& text = transfer.ErrorText();
  return text.empty() ? std::string(TransferErrorName(transfer.Error())) : text;
}

std::string TooLargeText(const FetchLimits& limits) {
  return "the body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
}

// Where a body starts: past what a continued partial file already holds, or at its first byte
// with what a body kept from kPartialKeepBytes on is kept with.
struct BodyStart {
  uint64_t have = 0;      // bytes of the body already in the continued partial file (limits.spill)
  uint64_t end = 0;       // with have: the end of the body as the answer's Content-Range gives it
  std::string validator;  // of a 200 answer; empty: the body is never kept
  int64_t total = 0;      // the whole body's announced length; 0 when none was
};

// The local path of a file named name beside path (both '\'-separated).
std::string BesidePath(const std::string& path, const std::string& name) {
  const size_t slash = path.find_last_of('\\');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

// The read loop and what follows it: the first block is checked, every block is counted, a stop
// request or a skip of the entry ends it after the block in hand, and the finished body is
// checked once more. read returns the bytes read, 0 at the end, -1 on failure; failure() then
// tells why. Passes with the entry ItemDone, or gives its outcome.
//
// A body with a validator that reaches kPartialKeepBytes goes on into the spill file made as a
// partial one, named in the entry's m_pPartial; one that then breaks off leaves everything it
// received in that file and ends broken, so that its retry asks for the rest. A continued body
// (start.have) is checked on the kept file's first block and written on at its end.
template <class ReadBlock, class FailureReason>
StepResult ReceiveBody(CDownloadItem& item, CSession& session, const std::string& name,
                       std::string& body, const FetchLimits& limits, const BodyStart& start,
                       ReadBlock read, FailureReason failure) {
  const uintptr_t id = static_cast<uintptr_t>(session.m_nId);
  PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
  PostToFrame(WM_APP_QUEUECHANGED, id, 0);

  char block[kReadBlockBytes + 1];
  int64_t count = 0;
  if (start.have > 0) {
    // The body's first block is the kept file's: checked as any first block.
    const int64_t front = limits.spill->ReadFront(block, kReadBlockBytes);
    if (front <= 0)
      return Outcome{ItemFailed, IDS_DOWNLOAD_FAILED, "the kept part of the body cannot be read"};
    CSession::Guard lock(session.m_csSession);
    if (StepResult checked = CheckChunk(item, session, name, block, static_cast<size_t>(front));
        !checked) {
      return checked;
    }
  }
  count =
      start.have > 0 ? read(block, kReadBlockBytes) : ReadWholeBlock(read, block, kReadBlockBytes);
  if (count < 0 && start.have == 0) return Outcome{ItemFailed, IDS_DOWNLOAD_FAILED, failure()};
  if (count > 0 && start.have == 0) {
    CSession::Guard lock(session.m_csSession);
    if (StepResult checked = CheckChunk(item, session, name, block, static_cast<size_t>(count));
        !checked) {
      return checked;
    }
  }
  // Past the in-memory size the body goes to its file in steps of that size, so that memory
  // holds at most one step of it; a kept body goes there in steps of kPartialKeepBytes.
  OutputFile* spill = OutputFile::Supported() ? limits.spill : nullptr;
  const bool mayKeep = limits.partial && limits.spill && !start.validator.empty();
  bool keeping = start.have > 0;
  if (keeping) spill = limits.spill;
  uint64_t received = start.have;
  bool flushed = keeping;
  const auto flush = [&]() -> StepResult {
    if (spill->Write(body.data(), body.size())) {
      body.clear();
      flushed = true;
      return StepResult::Pass();
    }
    if (!item.m_bFile && !flushed) {
      // A page's links are worth its memory: where its file cannot even be begun, it is held in
      // memory, scanned, and its write fails afterwards as for a short one.
      spill = nullptr;
      return StepResult::Pass();
    }
    ReleaseBody(body);
    return Outcome{ItemFailed, IDS_WRITE_FAILED, spill->Reason()};
  };
  // A kept body that breaks off: what memory holds goes to its file first. One the user skipped
  // is not kept (the pipeline removes it), so nothing more is written for it.
  const auto broke = [&](Outcome outcome) -> StepResult {
    if (!keeping || (item.m_bAborted && !session.m_bStop)) return outcome;
    if (StepResult flushedStep = flush(); !flushedStep) return flushedStep;
    return outcome;
  };
  // The outcome of a failed read: a kept body that breaks off (not stopped or skipped) is broken,
  // to be continued.
  const auto readFailed = [&]() -> StepResult {
    if (keeping && !session.m_bStop && !item.m_bAborted)
      return broke(Outcome{ItemBroken, IDS_INCOMPLETE, failure()});
    return broke(Outcome{ItemFailed, IDS_DOWNLOAD_FAILED, failure()});
  };
  if (count < 0) return readFailed();
  while (count > 0) {
    const auto n = static_cast<size_t>(count);
    if (received + n > limits.maxBodyBytes) {
      ReleaseBody(body);
      if (spill) spill->Discard();
      return Outcome{ItemFailed, IDS_DOWNLOAD_FAILED, TooLargeText(limits)};
    }
    if (start.have > 0 && received + n > start.end) {
      ReleaseBody(body);
      spill->Discard();
      DropPartial(item, session);  // its retry starts over
      return Outcome{ItemBroken, IDS_INCOMPLETE, "the answer holds more than its Content-Range"};
    }
    const size_t step = keeping ? kPartialKeepBytes : kBodyInMemoryBytes;
    if (spill && body.size() + n > step) {
      if (StepResult flushedStep = flush(); !flushedStep) return flushedStep;
    }
    AppendBlock(body, block, n, spill ? step : limits.maxBodyBytes);
    received += n;
    if (mayKeep && !keeping && received >= kPartialKeepBytes && !limits.spill->Active()) {
      // From here on the body stands in its hidden file, so that a break costs only the rest.
      spill = limits.spill;
      spill->MakePartial(PartialFileKey(item));
      if (StepResult flushedStep = flush(); !flushedStep) return flushedStep;
      if (spill && spill->Active()) {
        keeping = true;
        item.m_pPartial = std::make_unique<PartialBody>(
            PartialBody{BesidePath(limits.partial->localPath, spill->PartialName()),
                        start.validator, start.total});
        session.JournalPartial(item);
      }
    }
    {
      CSession::Guard lock(session.m_csSession);
      item.m_nBytes.Add(n);
      session.m_nBytes.Add(n);
      if (session.m_bStop || item.m_bAborted) {
        // Ends here: another read could only fail on the aborted transfer and log a second time.
        return broke(Outcome{ItemSkipped, IDS_USER_SKIPPED});
      }
    }
    count = read(block, kReadBlockBytes);
    if (count < 0) return readFailed();
  }
  if (start.have > 0 && received < start.end) {
    return broke(Outcome{ItemBroken, IDS_INCOMPLETE,
                         "the body ended after " + std::to_string(received) + " of " +
                             std::to_string(start.end) + " bytes"});
  }
  if (spill && spill->Active()) {
    if (StepResult flushedStep = flush(); !flushedStep) return flushedStep;
    ReleaseBody(body);
  }
  {
    CSession::Guard lock(session.m_csSession);
    if (StepResult checked = CheckReceived(item, session, static_cast<size_t>(received));
        !checked) {
      return checked;
    }
  }

  // Counted and logged as downloaded by the pipeline, once the body stands where it belongs.
  item.m_nState = ItemDone;
  return StepResult::Pass();
}

StepResult FetchLocal(CDownloadItem& item, CSession& session, const std::string& object,
                      std::string& body, const FetchLimits& limits) {
  item.m_nState = ItemReceiving;
  LocalFile file;
  if (!file.Open(LocalFilePath(item.m_strUrl))) {
    return Outcome{ItemFailed, IDS_CONNECTION_FAILED, file.Error()};
  }
  // Not published in m_pFile: a local read does not block, there is nothing to abort.
  return ReceiveBody(
      item, session, object, body, limits, BodyStart{},
      [&file](char* block, size_t count) { return file.Read(block, count); },
      [&file] { return file.Error(); });
}

std::string RequestUrl(const std::string& host, const std::string& object, uint16_t port,
                       ServiceType service) {
  std::string url = service == ServiceHttps ? "https://" : "http://";
  url += host;
  if (port != 0) url += ":" + std::to_string(port);
  url += object;
  return url;
}

// The "\nLocation:" rule: the value of a Location line of a 200 answer becomes the name the
// first block is checked under.
void TakeLocationName(const std::string& rawHeaders, std::string& object) {
  const size_t at = rawHeaders.find("\nLocation:");
  if (at == std::string::npos) return;
  const size_t start = at + 11;  // past the colon and the blank after it
  if (start >= rawHeaders.size()) return;
  const size_t end = rawHeaders.find('\n', start);
  if (end != std::string::npos && end > start) object = rawHeaders.substr(start, end - start);
}

// The login goes only to the session's own origin, the scheme, host and port of its start URL:
// never to image hosts or other servers the filters let through, nor in clear text to the http
// side of an https site.
bool LoginGoesTo(CSession& session, const std::string& url) {
  return SameOrigin(url, session.m_strUrl.Get());
}

// The start page as BuildQueue queued it: where it really is decides the session's server.
bool IsStartEntry(const CDownloadItem& item, CSession& session) {
  return session.m_nType == SessionHtmlScan && item.m_nLevel == 1 &&
         item.m_strUrl == session.m_strUrl.Get();
}

// The fetch's word on a redirection of the entry, before anything is sent to target. The start
// entry's hops move the session's server and base path there; the numbered files of an Image Scan
// are the user's own list and go where their server sends them; every other hop's target must
// pass the outside rules for hosts, or the hop is refused and refusal gets the entry's outcome,
// skipped with its reason naming the target, which the fetch hands out when the request fails.
HopDecision CheckRedirect(CDownloadItem& item, CSession& session, const std::string& target,
                          std::optional<Outcome>& refusal) {
  UrlParts parts;
  (void)ParseUrl(target, parts);
  HopDecision decision;
  {
    CSession::Guard lock(session.m_csSession);
    const bool imageScanEntry = session.m_nType == SessionImageScan && item.m_nLevel == 1;
    if (IsStartEntry(item, session)) {
      session.SetStartLocation(target);
    } else if (imageScanEntry) {
      // Moving the server here would put the next numbers outside it.
    } else if (SpansHostForRequisite(item, session, parts.server)) {
      // A requisite may be served from anywhere while hosts are spanned for requisites.
    } else if (const int32_t refused = CheckRedirectHost(session, parts.server)) {
      refusal = Outcome{ItemSkipped, refused, "redirected to " + target};
      return decision;
    }
  }
  decision.follow = true;
  decision.login = LoginGoesTo(session, target);
  return decision;
}

// The outcome of a request that got no final answer. A redirection refused by CheckRedirect ends
// with the refusal it left; one the HTTP layer refused (from a public address into the local
// network) is skipped as leading outside.
Outcome FailRequest(const Transfer& transfer, const std::optional<Outcome>* refusedHop) {
  if (refusedHop && *refusedHop) return **refusedHop;
  switch (transfer.Error()) {
    case TransferError::LocalNetwork:
      return {ItemSkipped, IDS_OUTSIDE_DOMAIN, transfer.ErrorText()};
    case TransferError::BadFraming:
      // A length that cannot be trusted makes whatever body came of it incomplete.
      return {ItemBroken, IDS_INCOMPLETE, transfer.ErrorText()};
    default:
      return {ItemFailed, IDS_DOWNLOAD_FAILED, FailureText(transfer)};
  }
}

// refusedHop outlives transfer: the hop check writes to it while the request is sent.
StepResult RequestAndReceive(CDownloadItem& item, CSession& session, HttpSession& http,
                             const std::string& host, std::string object, uint16_t port,
                             ServiceType service, std::string& body, const FetchLimits& limits,
                             std::optional<Outcome>& refusedHop,
                             std::unique_ptr<Transfer>& transfer) {
  const bool compatible = session.m_pGlobal && session.m_pGlobal->CompatibilityMode;
  const EntryRequest request = RequestOf(session, host, object, port, service, limits.condition);

  if (!http.IsValid() || host.empty()) {
    return Outcome{ItemFailed, IDS_CONNECTION_FAILED,
                   host.empty() ? "the URL names no server" : "no internet session"};
  }
  // A hop carries the login only back to the session's origin, and only when the entry's own
  // request carried it.
  HopCheck hopCheck = [&item, &session, &refusedHop](const std::string& target) {
    return CheckRedirect(item, session, target, refusedHop);
  };
  // A transfer started ahead of this turn goes on with what it received meanwhile.
  if (limits.ahead) transfer = limits.ahead->Adopt(item, session, request, hopCheck);
  const bool adopted = transfer != nullptr;
  if (!transfer) {
    transfer = http.OpenRequest(request.url, request.user, request.password, std::move(hopCheck));
    if (!transfer) return Outcome{ItemFailed, IDS_FILE_NOT_FOUND};
    if (!request.headers.empty()) transfer->AddRequestHeaders(request.headers);
  }
  {
    CSession::Guard lock(session.m_csSession);
    item.m_pFile = transfer.get();
    session.m_pCurrentItem = &item;
  }
  // A transfer started ahead took its server's turn when it started; the entry's own request
  // waits for its turn once the transfer is published, so that skipping the entry ends the wait.
  if (!adopted && limits.pacer && !WaitForHostTurn(*limits.pacer, item, session, host)) {
    return Outcome{ItemSkipped, IDS_USER_SKIPPED, "stopped while waiting to contact " + host};
  }
  StepResult received = ReceiveResponse(item, session, *transfer, std::move(object), compatible,
                                        body, limits, &refusedHop);
  if (limits.pacer) NoteRetryAfter(*limits.pacer, session, host, *transfer);
  return received;
}

StepResult FetchHttp(CDownloadItem& item, CSession& session, HttpSession& http,
                     const std::string& host, const std::string& object, uint16_t port,
                     ServiceType service, std::string& body, const FetchLimits& limits,
                     std::optional<Outcome>& refusedHop, std::unique_ptr<Transfer>& transfer) {
  StepResult received = RequestAndReceive(item, session, http, host, object, port, service, body,
                                          limits, refusedHop, transfer);
  PartialKeeping* keeping = limits.partial;
  if (!keeping || !keeping->startOver) return received;
  // The answer did not fit the kept body, which is gone now: the whole body is asked for at once.
  keeping->startOver = false;
  keeping->resumeFrom = 0;
  DropPartial(item, session);
  if (limits.spill) limits.spill->Discard();
  if (session.m_bStop || item.m_bAborted) return received;
  {
    CSession::Guard lock(session.m_csSession);
    session.m_pCurrentItem = nullptr;
    item.m_pFile = nullptr;
  }
  if (transfer) transfer->Close();
  transfer.reset();
  refusedHop.reset();
  body.clear();
  item.m_nBytes = 0;
  item.m_nLength = 0;
  item.m_nState = ItemConnecting;
  FetchLimits whole = limits;
  whole.condition.clear();
  whole.ahead = nullptr;  // the transfer started ahead was the one that did not fit
  return RequestAndReceive(item, session, http, host, object, port, service, body, whole,
                           refusedHop, transfer);
}

// Why the Content-Range of a 206 answer to "Range: bytes=<from>-" does not continue the kept
// body whose whole length is recorded (0: unknown); empty when it does, with end set past the
// body's last byte. length is the answer's Content-Length (-1: none).
std::string ContinuationMismatch(std::string_view rawHeaders, uint64_t from, int64_t recorded,
                                 int64_t length, uint64_t& end) {
  const std::optional<std::string_view> value = HeaderValue(rawHeaders, "Content-Range");
  if (!value) return "a partial answer without Content-Range";
  const std::string shown = "Content-Range: " + std::string(*value);
  std::string_view text = *value;
  if (!StartsWithIgnoringAsciiCase(text, "bytes ")) return "a bad " + shown;
  text.remove_prefix(6);
  const auto number = [&text](uint64_t& n) {
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || rest == text.data()) return false;
    text.remove_prefix(static_cast<size_t>(rest - text.data()));
    return true;
  };
  uint64_t first = 0;
  uint64_t last = 0;
  if (!number(first) || text.empty() || text[0] != '-') return "a bad " + shown;
  text.remove_prefix(1);
  if (!number(last) || text.empty() || text[0] != '/' || last < first) return "a bad " + shown;
  text.remove_prefix(1);
  uint64_t total = 0;
  const bool totalKnown = text != "*";
  if (totalKnown && (!number(total) || !text.empty() || total <= last)) return "a bad " + shown;
  if (first != from) return shown + " where the kept part ends at " + std::to_string(from);
  // The rest was asked for: a range that stops short of the end would leave a gap.
  if (totalKnown && last + 1 != total) return shown + " stops short of the end";
  if (totalKnown && recorded > 0 && total != static_cast<uint64_t>(recorded))
    return shown + " for a body of " + std::to_string(recorded) + " bytes";
  if (length >= 0 && static_cast<uint64_t>(length) != last - first + 1)
    return shown + " with a Content-Length of " + std::to_string(length);
  end = last + 1;
  return {};
}

}  // namespace

StepResult ReceiveResponse(CDownloadItem& item, CSession& session, Transfer& transfer,
                           std::string object, bool compatible, std::string& body,
                           const FetchLimits& limits, const std::optional<Outcome>* refusedHop) {
  if (!transfer.SendRequest()) return FailRequest(transfer, refusedHop);
  if (limits.finalUrl) *limits.finalUrl = transfer.FinalUrl();
  const int32_t status = transfer.StatusCode();
  PartialKeeping* keeping = limits.spill ? limits.partial : nullptr;
  const uint64_t resumeFrom = keeping && item.m_pPartial ? keeping->resumeFrom : 0;
  // Only an answer to the file's own condition says it is current; any other 304 is a failure.
  if (status == 304 && !limits.condition.empty() && resumeFrom == 0)
    return Outcome{ItemDone, IDS_UP_TO_DATE};
  BodyStart start;
  if (resumeFrom > 0) {
    if (status == 206) {
      const std::string mismatch =
          ContinuationMismatch(transfer.RawHeaders(), resumeFrom, item.m_pPartial->total,
                               transfer.ContentLength(), start.end);
      bool opened = false;
      if (mismatch.empty()) {
        limits.spill->ContinuePartial(PathToUtf8(ToNativePath(item.m_pPartial->file).filename()));
        opened = limits.spill->Write(nullptr, 0) && limits.spill->Size() == resumeFrom;
      }
      if (!opened) {
        keeping->startOver = true;
        return Outcome{ItemBroken, IDS_INCOMPLETE,
                       mismatch.empty() ? "the kept part of the body changed" : mismatch};
      }
      start.have = resumeFrom;
      start.total = item.m_pPartial->total;
      session.Log(LogInfo, IDS_CONTINUING, item.m_strUrl);
    } else if (status == 416 || status == 412) {
      keeping->startOver = true;
      return Outcome{ItemBroken, IDS_INCOMPLETE, StatusLine(transfer)};
    } else if (status == 200) {
      // The server ignores ranges, or the body changed: it comes whole.
      DropPartial(item, session);
    }
  }
  if (status != 200 && start.have == 0) {
    Outcome outcome = OutcomeOfStatus(status);
    outcome.reason = StatusLine(transfer);
    return outcome;
  }

  if (!compatible) TakeLocationName(transfer.RawHeaders(), object);
  if (limits.lastModified) {
    if (const auto value = HeaderValue(transfer.RawHeaders(), "Last-Modified"))
      *limits.lastModified = ParseHttpDate(*value);
  }
  if (limits.answer) {
    if (const auto value = HeaderValue(transfer.RawHeaders(), "ETag")) limits.answer->etag = *value;
    if (const auto value = HeaderValue(transfer.RawHeaders(), "Last-Modified"))
      limits.answer->lastModified = ParseHttpDate(*value).value_or(0);
  }
  const int64_t announced = std::max<int64_t>(0, transfer.ContentLength());
  if (keeping && start.have == 0) {
    // What asks the server later whether it still has this body: its ETag, else its time. A
    // weak ETag never goes into If-Range (a server must not take it there).
    std::optional<std::string_view> validator = HeaderValue(transfer.RawHeaders(), "ETag");
    if (!validator || validator->empty() || validator->starts_with("W/"))
      validator = HeaderValue(transfer.RawHeaders(), "Last-Modified");
    if (validator) start.validator = std::string(*validator);
    start.total = announced;
  }
  // The whole body's length: a continued one counts what its file holds.
  const int64_t length = announced > 0 ? static_cast<int64_t>(start.have) + announced : start.total;
  {
    CSession::Guard lock(session.m_csSession);
    item.m_nState = ItemReceiving;
    item.m_nLength = length;
    item.m_nBytes = start.have;
    const SessionSettings& settings = session.m_settings;
    if (settings.UseFileSizeFilter && !compatible && item.m_bFile && length > 0 &&
        length / 1024 < static_cast<int64_t>(settings.FileSizeFilter)) {
      return Outcome{ItemSkipped, IDS_NOT_BIG_ENOUGH};
    }
  }
  // The one reservation is never sized by a number the server chose beyond the limit.
  if (static_cast<uint64_t>(length) > limits.maxBodyBytes) {
    return Outcome{ItemFailed, IDS_DOWNLOAD_FAILED, TooLargeText(limits)};
  }
  if (item.m_bFile && announced > 0)
    body.reserve(static_cast<size_t>(
        limits.spill ? std::min<int64_t>(announced, static_cast<int64_t>(kBodyInMemoryBytes))
                     : announced));

  return ReceiveBody(
      item, session, object, body, limits, start,
      [&transfer](char* block, size_t count) { return transfer.Read(block, count); },
      [&transfer] { return FailureText(transfer); });
}

EntryRequest RequestOf(CSession& session, const std::string& host, const std::string& object,
                       uint16_t port, ServiceType service, const std::string& condition) {
  EntryRequest request;
  request.url = RequestUrl(host, object, port, service);
  request.user = session.m_strUser.Get();
  if (!request.user.empty() && LoginGoesTo(session, request.url)) {
    request.password = session.m_strPassword.Get();
  } else {
    request.user.clear();
  }
  if (session.m_pGlobal && session.m_pGlobal->CompatibilityMode)
    request.headers = CompatibilityHeaderBlock(host, port);
  request.headers += condition;
  return request;
}

bool UpdatesFiles(const CSession& session) {
  return session.m_settings.DuplicateAction == DuplicateUpdate &&
         session.m_nType == SessionHtmlScan;
}

std::string UpdateCondition(const CDownloadItem& item, const CSession& session,
                            const std::string& path) {
  if (!UpdatesFiles(session) || item.m_bNoSave) return {};
  if (session.m_settings.ConvertLinks &&
      (!item.m_bFile || item.m_nRequisite == RequisiteKind::StyleSheet)) {
    return {};
  }
  std::error_code error;
  const std::filesystem::path native = ToNativePath(path);
  if (!std::filesystem::is_regular_file(native, error)) return {};
  // The ETag an earlier run recorded for the URL says more than the file's time.
  if (const std::string* etag = session.RecordedEtag(item.m_strUrl))
    return "If-None-Match: " + *etag + "\r\n";
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(native, error);
  if (error) return {};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  return "If-Modified-Since: " + FormatHttpDate(seconds.count()) + "\r\n";
}

uint64_t UsablePartialSize(const CDownloadItem& item) {
  if (!item.m_pPartial || item.m_pPartial->validator.empty()) return 0;
  // It goes into a request line as it is: a validator (from a damaged journal) that would break
  // the line is no validator.
  for (const char c : item.m_pPartial->validator) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return 0;
  }
  std::error_code error;
  const std::filesystem::path file = ToNativePath(item.m_pPartial->file);
  if (!IsPartialFileName(PathToUtf8(file.filename()))) return 0;
  // Not followed: the kept file is a plain file of its own, never a link to one.
  const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
  if (error || !std::filesystem::is_regular_file(status)) return 0;
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size < kPartialKeepBytes) return 0;
  return static_cast<uint64_t>(size);
}

std::string ContinueCondition(const CDownloadItem& item, uint64_t size) {
  if (!item.m_pPartial || size == 0) return {};
  return "Range: bytes=" + std::to_string(size) + "-\r\nIf-Range: " + item.m_pPartial->validator +
         "\r\n";
}

std::string EntryCondition(const CDownloadItem& item, const CSession& session,
                           const std::string& path, uint64_t& resumeFrom) {
  resumeFrom = UsablePartialSize(item);
  if (resumeFrom > 0) return ContinueCondition(item, resumeFrom);
  return UpdatesFiles(session) ? UpdateCondition(item, session, path) : std::string();
}

void DropPartial(CDownloadItem& item, CSession& session) {
  if (!item.m_pPartial) return;
  const std::string& kept = item.m_pPartial->file;
  const std::filesystem::path file = ToNativePath(kept);
  const std::string base = DownloadFolder(session);
  std::error_code error;
  // Only a file of the kept bodies' own name below the download folder is ever removed, and
  // never through a link.
  if (kept.compare(0, base.size(), base) == 0 && kept.find("\\..\\") == std::string::npos &&
      IsPartialFileName(PathToUtf8(file.filename())) &&
      std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) {
    std::filesystem::remove(file, error);
  }
  item.m_pPartial.reset();
  session.JournalPartialGone(item);
}

uint64_t PartialFileKey(const CDownloadItem& item) {
  // A fixed key: the name must be found again by the next run.
  return SipHash24(SipKey{}, item.m_strUrl);
}

void CountDownloaded(CDownloadItem& item, CSession& session) {
  session.m_nDownloaded.Add(1);
  if (GlobalSettings* global = session.m_pGlobal) {
    // Other sessions' workers add to the same totals: atomic additions lose nothing.
    global->TotalFiles.Add(1);
    global->TotalBytes.Add(item.m_nBytes);
  }
  session.Log(LogInfo, IDS_FILE_DOWNLOADED, item.m_strUrl);
}

Outcome OutcomeOfStatus(int32_t status) {
  switch (status) {
    case 203:
    case 206:
    case 412:
    case 413:
      return {ItemBroken, IDS_INCOMPLETE};
    case 301:
    case 302:
    case 303:
      return {ItemSkipped, IDS_REDIRECTED};
    case 305:
    case 401:
    case 402:
    case 403:
    case 407:
      return {ItemFailed, IDS_ACCESS_DENIED};
    case 400:
    case 415:
    case 500:
    case 505:
      return {ItemFailed, IDS_SERVER_ERROR};
    case 404:
      return {ItemFailed, IDS_FILE_NOT_FOUND};
    case 408:
    case 429:
    case 503:
    case 504:
      return {ItemBroken, IDS_FILE_TIMED_OUT};
    default:
      return {ItemFailed, IDS_DOWNLOAD_FAILED};
  }
}

std::string LocalFilePath(const std::string& url) {
  std::string path = url;
  ReplaceAll(path, "file:///", kWindowsSystem ? "" : "/");
  return path;
}

FetchResult Fetch(CDownloadItem& item, CSession& session, HttpSession& http,
                  const std::string& host, std::string object, uint16_t port, ServiceType service,
                  std::string& body, const FetchLimits& limits) {
  if (!IsValidSession(&session)) return FetchResult::SessionGone();
  item.m_nTries.Add(1);
  item.m_nBytes = 0;
  item.m_nLength = 0;
  item.m_nState = ItemConnecting;
  PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(session.m_nId), 0);

  std::optional<Outcome> refusedHop;
  std::unique_ptr<Transfer> transfer;
  StepResult result;
  try {
    if (service == ServiceFile) {
      result = FetchLocal(item, session, object, body, limits);
    } else {
      result = FetchHttp(item, session, http, host, std::move(object), port, service, body, limits,
                         refusedHop, transfer);
    }
  } catch (const std::bad_alloc&) {
    result = Outcome{ItemFailed, IDS_DOWNLOAD_FAILED, "out of memory"};
  } catch (...) {
    // A library failure: the download failed.
    result = Outcome{ItemFailed, IDS_DOWNLOAD_FAILED, "internal error"};
  }

  {
    // Withdrawn before it is closed: an Abort from another thread meets a live transfer or none.
    CSession::Guard lock(session.m_csSession);
    session.m_pCurrentItem = nullptr;
    item.m_pFile = nullptr;
  }
  if (transfer) {
    transfer->Close();
    transfer.reset();
  }
  if (!result.Passed() && result.outcome().messageId == IDS_UP_TO_DATE)
    return FetchResult::UpToDate();
  // Ended by the caller, after the transfer is withdrawn and closed.
  return result;
}
