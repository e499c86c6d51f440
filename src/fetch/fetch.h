// The transfer of one queue entry into memory: HTTP and HTTPS through the worker's internet
// session, or a local file for a "file:" URL, with the status mapping, the checks on the body,
// the byte counters and the entry's outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/outcome.h"
#include "platform/url_parts.h"

class OutputFile;
class WriteFaults;
class CDownloadItem;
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

struct FetchLimits {
  uint64_t maxBodyBytes = kMaxBodyBytes;  // tests lower it
  // Where a body longer than kBodyInMemoryBytes goes while it arrives: with it, body ends empty
  // and the file holds the whole body; without it, every body is held in memory.
  OutputFile* spill = nullptr;
  // Given, the entries' output files are written through it (a load test's failing disk).
  WriteFaults* writeFaults = nullptr;
  // Given, it gets the URL a redirected answer really came from (empty when none was).
  std::string* finalUrl = nullptr;
};

// The outcome of a final status other than 200: the entry's state and the message id.
Outcome OutcomeOfStatus(int32_t status);

// The file system path of a "file:" URL: on Windows the URL with every "file:///" removed
// ('file:///C:/x/a.jpg' is 'C:/x/a.jpg'), elsewhere with every "file://" in front of a '/'
// removed ('file:///tmp/a.html' is '/tmp/a.html'). A URL naming a server
// ('file://server/share/a.jpg') keeps its prefix, and so names no file that can be opened.
std::string LocalFilePath(const std::string& url);

// Fetches the entry into body (empty on entry, owned by the caller). host, object, port and
// service are the parts of the entry's URL. True when body holds the whole, accepted body and the
// entry is ItemDone, not yet counted or logged as downloaded (CountDownloaded); false when the
// entry has its outcome, with a reason record where one is known, or, without any outcome, when
// the session is no longer valid. While the transfer is open it is published in the entry's m_pFile
// (and the entry in the session's m_pCurrentItem) under m_csSession, so that another thread can
// abort it. Runs on the session's worker; nothing is thrown.
[[nodiscard]] bool Fetch(CDownloadItem& item, CSession& session, HttpSession& http,
                         const std::string& host, std::string object, uint16_t port,
                         ServiceType service, std::string& body, const FetchLimits& limits = {});

// Counts a fetched entry as downloaded (the session's m_nDownloaded, the run's TotalFiles and
// TotalBytes) and logs 131. Called once its body stands under its final name, or, for an entry
// that is not written, once it was received and checked.
void CountDownloaded(CDownloadItem& item, CSession& session);

// The HTTP half of Fetch from the request on: sends it on transfer (already published in the
// entry's m_pFile by the caller), maps the status, applies the size and Location rules and reads
// the body. Split out so that anything able to play a server through a Transfer (the fuzz target)
// drives exactly the code the worker runs.
[[nodiscard]] bool ReceiveResponse(CDownloadItem& item, CSession& session, Transfer& transfer,
                                   std::string object, bool compatible, std::string& body,
                                   const FetchLimits& limits = {});
