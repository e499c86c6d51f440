// The open network transfer of one queue entry, driven by the fetch in this order: request
// headers, send, status, raw headers, content length, reads, close. The entry holds it while it
// is open so that another thread can abort it. The HTTP layer implements it on libcurl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Why a transfer failed. Every kind is a failed download to the fetch; the kinds exist for tests
// and for diagnostics.
enum class TransferError : int32_t {
  None = 0,
  Aborted,           // Abort() was called
  TimedOut,          // connect, send or receive time-out, a late head, the low-speed limit
  Connect,           // host not found, connection refused
  Tls,               // handshake or certificate verification failed
  TooManyRedirects,  // more redirections than allowed (a loop ends here)
  Refused,           // a URL, or a redirection, to a scheme other than http and https
  HopRefused,        // the hop check of the request said no to a redirection
  LocalNetwork,      // a redirection from a public address to one of the local network
  BadUrl,            // a URL the library cannot parse
  Network,           // send or receive failure: dropped connection, short body, broken framing
  BadFraming,        // a length that cannot be trusted: Content-Length too large, or two of them
  Other,             // anything else (out of memory, misuse)
};

// A short English name of the kind ("timed out"), for messages and test output.
const char* TransferErrorName(TransferError error);

// The requester's word on one redirection, asked before anything is sent to its target.
struct HopDecision {
  bool follow = false;
  bool login = false;  // the request's login goes with the request to the target
};
// Called with the absolute URL a redirection points to (http or https, as it will be sent).
using HopCheck = std::function<HopDecision(const std::string& target)>;

class Transfer {
 public:
  virtual ~Transfer() = default;

  // Adds request header lines ("Name: value", each ending in "\r\n"; the last end may be missing)
  // to the request, replacing a line of the same name given earlier and the library's own header
  // of that name. Before SendRequest only.
  virtual void AddRequestHeaders(std::string_view block) = 0;

  // Sends the GET without waiting for anything: the transfer runs on while the worker waits for
  // another one of its session, and SendRequest later takes over what arrived. False when it
  // could not be started (Error() tells why). Transfers that cannot run ahead start nothing here.
  [[nodiscard]] virtual bool Start() { return true; }

  // Sends the GET (unless Start did) and waits for the head of the final response: redirections are
  // followed before the status is seen, each one only when the request's hop check allows it. False
  // on any failure (Error() tells which, ErrorText() names a refused target); nothing else is then
  // usable.
  [[nodiscard]] virtual bool SendRequest() = 0;

  // After a successful SendRequest: the numeric status of the final response.
  virtual int32_t StatusCode() const = 0;

  // After a successful SendRequest: the final response's status line and header lines, each
  // ending in "\r\n", then the empty line that ends the block ("HTTP/1.1 200 OK\r\nA: b\r\n\r\n").
  virtual const std::string& RawHeaders() const = 0;

  // After a successful SendRequest: the announced body length; -1 when the response announces
  // none (no Content-Length, or chunked).
  virtual int64_t ContentLength() const = 0;

  // Reads up to count bytes of the body into buffer, waiting for data when none is buffered.
  // Returns the number of bytes read (above 0), 0 at the end of a complete body, or -1 on failure
  // (Error() tells which). Bytes that arrived before a failure are returned first; after an
  // Abort every read fails. A count of 0 reads nothing and returns 0.
  [[nodiscard]] virtual int64_t Read(char* buffer, size_t count) = 0;

  // Ends the transfer. A body that was not read to its end closes the connection; a complete one
  // leaves it open for the next request. Idempotent; the destructor closes too.
  virtual void Close() = 0;

  // Any thread, any time while the object exists, also concurrently with the worker's calls
  // (Close included). Makes a read or a send that is blocked waiting for data return promptly
  // with a failure. True when the abort took effect (the transfer was not closed yet).
  virtual bool Abort() = 0;

  // After a successful SendRequest: the URL of the final response when redirections led there
  // (as it was asked for), empty when the URL of the request answered itself. The links of a
  // moved page are relative to where it really is.
  virtual const std::string& FinalUrl() const;

  virtual TransferError Error() const = 0;
  // The library's description of the failure; empty when there is none.
  virtual const std::string& ErrorText() const = 0;
};
