#include "platform/http_session.h"

#include <curl/curl.h>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/ascii.h"
#include "platform/url_combine.h"
#include "platform/url_parts.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Body bytes held for the reader before the transfer pauses until reads catch up, so a fast
// server cannot fill memory faster than the fetch consumes it.
constexpr size_t kBufferHigh = 256 * 1024;
// What a transfer started ahead of its turn holds before it pauses: the in-memory size of a body,
// so that a usual file arrives whole meanwhile and its server is not left waiting on a paused
// connection (which it may close) until the turn comes.
constexpr size_t kAheadBufferHigh = size_t{4} << 20;
constexpr long kReceiveBufferBytes = 64 * 1024;

constexpr const char* kSchemes = "http,https";

// The low-speed watch looks back over its whole time in this many steps, so a transfer that turns
// slow is ended at most a step later than the limit's time.
constexpr int64_t kLowSpeedSteps = 4;

// What a redirection's own body may hold before its connection is given up rather than read on:
// only its Location is wanted.
constexpr size_t kRedirectBodyKept = 64 * 1024;

AddressClass ClassifyIpv4(uint32_t address) {
  const uint32_t first = address >> 24;
  if (first == 0 || first == 10 || first == 127) return AddressClass::Local;
  if ((address >> 20) == 0xAC1) return AddressClass::Local;   // 172.16/12
  if ((address >> 16) == 0xC0A8) return AddressClass::Local;  // 192.168/16
  if ((address >> 16) == 0xA9FE) return AddressClass::Local;  // 169.254/16
  return AddressClass::Public;
}

// The absolute form of a redirection's Location against the URL that answered it, resolved as
// libcurl resolves the redirections it follows; any scheme is kept, so that it can be refused.
bool ResolveLocation(const std::string& base, const std::string& location, std::string& target,
                     std::string& scheme) {
  CURLU* url = curl_url();
  if (!url) return false;
  bool ok =
      curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, location.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK;
  char* text = nullptr;
  char* schemeText = nullptr;
  ok = ok && curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK &&
       curl_url_get(url, CURLUPART_SCHEME, &schemeText, 0) == CURLUE_OK;
  if (ok) {
    target = text;
    scheme = AsciiLowerCopy(schemeText);
  }
  curl_free(text);
  curl_free(schemeText);
  curl_url_cleanup(url);
  return ok;
}

void InitCurlOnce() {
  // curl_global_init is not thread-safe in this libcurl: run it once, before any handle exists.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view HeaderName(std::string_view line) {
  const size_t end = line.find_first_of(":;");
  return line.substr(0, end == std::string_view::npos ? line.size() : end);
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithIgnoringAsciiCase(a, b);
}

// "HTTP/1.1 404 Not Found" -> 404; 0 when the line carries no number.
int StatusOfLine(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  int status = 0;
  for (size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    status = status * 10 + (line[i] - '0');
    if (status > 999) return 0;
  }
  return status;
}

// "40 s", or "300 ms" for a time that is not in whole seconds.
std::string DurationText(milliseconds time) {
  if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
  return std::to_string(time.count()) + " ms";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string TwoLengths(int64_t first, int64_t second) {
  return "two different Content-Length values (" + std::to_string(first) + " and " +
         std::to_string(second) + ")";
}

// The value of a Content-Length line: decimal digits, or a list of equal ones ("5, 5", which
// RFC 9110 lets a recipient read as 5). Empty with the length set, or why it is no length.
std::string ReadContentLength(std::string_view value, int64_t& length) {
  length = -1;
  value = TrimBlanks(value);
  for (;;) {
    const size_t comma = value.find(',');
    const std::string_view element = TrimBlanks(value.substr(0, comma));
    if (element.empty()) return "a Content-Length that is not a number";
    int64_t number = 0;
    for (const char c : element) {
      if (c < '0' || c > '9') return "a Content-Length that is not a number";
      const int digit = c - '0';
      if (number > (INT64_MAX - digit) / 10) return "a Content-Length too large to be a length";
      number = number * 10 + digit;
    }
    if (length >= 0 && number != length) return TwoLengths(length, number);
    length = number;
    if (comma == std::string_view::npos) return {};
    value.remove_prefix(comma + 1);
  }
}

TransferError ErrorOfCode(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return TransferError::None;
    case CURLE_ABORTED_BY_CALLBACK:
      return TransferError::Aborted;
    case CURLE_OPERATION_TIMEDOUT:
      return TransferError::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return TransferError::Connect;
    case CURLE_TOO_MANY_REDIRECTS:
      return TransferError::TooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return TransferError::Refused;
    case CURLE_URL_MALFORMAT:
      return TransferError::BadUrl;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return TransferError::Tls;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_FAILED_INIT:
      return TransferError::Other;
    default:
      return TransferError::Network;
  }
}

// libcurl's proxy variables for http and https requests (it ignores HTTP_PROXY).
bool EnvironmentNamesAProxy() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (std::getenv(name)) return true;
  }
  return false;
}

class HttpTransfer;

}  // namespace

struct HttpSession::Impl {
  // One easy handle per transfer open at once, each reused from one transfer to the next.
  struct Handle {
    CURL* easy = nullptr;
    bool busy = false;  // a transfer is open on it; the worker's own
    // The options every transfer shares are set once; libcurl keeps options from one transfer
    // to the next, so a transfer sets only its own.
    bool configured = false;
    // The callbacks reach the open transfer through its handle, so that nothing set on the
    // handle points into a transfer once it is gone.
    HttpTransfer* transfer = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
  };

  HttpSessionOptions options;
  std::string proxy;  // the named proxy, when useProxy
  // No named proxy and no proxy variable when the session opened: every request goes direct.
  bool direct = false;
  // Every transfer runs on the one multi handle: it holds the connection cache, so it lives as
  // long as the session, and whichever transfer waits drives all of them.
  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Handle>> handles;
};

namespace {

// One GET on the session's easy handle, driven through the multi interface so that every wait
// is a curl_multi_poll that Abort can wake. The body is pulled: the write callback fills a
// buffer that Read drains, and pauses the transfer while the buffer is full.
class HttpTransfer final : public Transfer {
 public:
  HttpTransfer(HttpSession::Impl& session, HttpSession::Impl::Handle& handle, std::string url,
               std::string_view user, std::string_view password, HopCheck hopCheck)
      : m_session(session),
        m_handle(handle),
        m_url(std::move(url)),
        m_user(user),
        m_password(password),
        m_hopCheck(std::move(hopCheck)),
        m_currentUrl(m_url),
        m_login(!m_user.empty()) {}
  ~HttpTransfer() override { Close(); }
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  void AddRequestHeaders(std::string_view block) override;
  bool Start() override;
  bool SendRequest() override;
  int32_t StatusCode() const override { return m_status; }
  const std::string& RawHeaders() const override { return m_rawHeaders; }
  int64_t ContentLength() const override { return m_contentLength; }
  int64_t Read(char* buffer, size_t count) override;
  void Close() override;
  bool Abort() override;
  const std::string& FinalUrl() const override { return m_hops > 0 ? m_currentUrl : m_noUrl; }
  TransferError Error() const override { return m_error; }
  const std::string& ErrorText() const override { return m_errorText; }

 private:
  enum class Stage { Prepared, Sending, Receiving, Failed, Closed };

  bool ConfigureSession();
  bool Configure();
  bool Begin();
  bool SetTarget();
  std::string RedirectLocation() const;
  bool FollowRedirect(const std::string& location);
  AddressClass ClassOfConnection(const char* primaryIp) const;
  template <class Done>
  bool Pump(Done done);
  bool WantsToSend() const;
  bool WatchSpeed(milliseconds& wait);
  void ShutDownConnection();
  curl_socket_t OwnSocket() const;
  bool Fail(TransferError error, std::string text);
  bool FailWithCode(CURLcode code);
  void DropSpoiledConnection();
  void Detach();
  bool OnHeaderLine(std::string_view line);
  void TakeFinalHead();
  size_t Buffered() const { return m_body.size() - m_bodyPos; }

  static size_t HeaderCallback(char* data, size_t size, size_t count, void* session);
  static size_t WriteCallback(char* data, size_t size, size_t count, void* session);
  static int PrereqCallback(void* session, char*, char*, int, int);
  static int ProgressCallback(void* session, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow);

  HttpSession::Impl& m_session;
  HttpSession::Impl::Handle& m_handle;
  const std::string m_url;
  const std::string m_user;
  const std::string m_password;
  const HopCheck m_hopCheck;
  std::vector<std::string> m_requestHeaders;
  curl_slist* m_headerList = nullptr;

  // Shared with the thread that aborts.
  std::atomic<bool> m_aborted{false};
  std::atomic<bool> m_closed{false};

  // The worker's own from here on.
  Stage m_stage = Stage::Prepared;
  bool m_added = false;         // the easy handle is in the multi handle
  bool m_startedAhead = false;  // Start ran and SendRequest has not taken over yet
  bool m_spoilChecked = false;  // the finished response's connection was judged
  bool m_finished = false;
  CURLcode m_result = CURLE_OK;
  TransferError m_error = TransferError::None;
  std::string m_errorText;

  // The request of the redirection chain under way: its URL, whether it logs in, how many hops
  // led to it, and the address classes of its connection and of the one before.
  std::string m_currentUrl;
  const std::string m_noUrl;
  bool m_login = false;
  long m_hops = 0;
  AddressClass m_class = AddressClass::Public;
  AddressClass m_previousClass = AddressClass::Public;
  bool m_localRefused = false;  // its connection leads from a public address to a local one
  size_t m_redirectBytes = 0;   // body bytes of a redirection, dropped
  bool m_redirectCut = false;   // a redirection's body was too long and its connection ended

  // The header block being received; each response of a redirection chain starts a new one.
  std::string m_block;
  int m_blockStatus = 0;
  bool m_blockLocation = false;
  bool m_blockEnded = false;
  int64_t m_blockLength = -1;  // the block's Content-Length so far
  bool m_headComplete = false;
  // Why a head's Content-Length cannot be trusted; the transfer ends on it.
  std::string m_badFraming;

  int32_t m_status = 0;
  std::string m_rawHeaders;
  int64_t m_contentLength = -1;

  std::string m_body;
  size_t m_bodyPos = 0;
  bool m_paused = false;

  // Time-out watch: armed once a connection is ready for the request.
  bool m_connected = false;
  bool m_sending = false;
  curl_off_t m_uploaded = 0;
  long m_requestBytes = 0;
  Clock::time_point m_lastProgress{};
  // The final head is due a receive time-out after the first request went out.
  Clock::time_point m_requestSent{};

  // The low-speed watch counts only the time spent waiting in Pump once the request went out:
  // while the reader holds the transfer (paused, or between reads) nothing is received, and that
  // is not the server's doing.
  Clock::time_point m_pumpMark{};
  Clock::duration m_watched{};
  int64_t m_received = 0;  // header and body bytes
  // m_received at the last kLowSpeedSteps steps of watched time (step k in slot k % steps).
  std::array<int64_t, kLowSpeedSteps> m_stepReceived{};
  int64_t m_steps = 0;
};

void HttpTransfer::AddRequestHeaders(std::string_view block) {
  if (m_stage != Stage::Prepared) return;
  while (!block.empty()) {
    const size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const auto same = std::find_if(m_requestHeaders.begin(), m_requestHeaders.end(),
                                   [&](const std::string& known) {
                                     return SameNameNoCase(HeaderName(known), HeaderName(line));
                                   });
    if (same != m_requestHeaders.end()) {
      *same = line;
    } else {
      m_requestHeaders.emplace_back(line);
    }
  }
}

bool HttpTransfer::ConfigureSession() {
  CURL* easy = m_handle.easy;
  const HttpSessionOptions& options = m_session.options;
  bool ok = curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kSchemes) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kSchemes) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  // HTTP/2 where a server offers it over TLS, so that the session's transfers to that host share
  // one multiplexed connection; HTTP/1.1 otherwise, and always with a library built without
  // HTTP/2 (it refuses the option then).
  static const bool libraryHasHttp2 =
      (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP2) != 0;
  if (libraryHasHttp2) {
    ok &= curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS)) ==
          CURLE_OK;
  }
  if (!options.caFile.empty()) {
    ok &= curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str()) == CURLE_OK;
  }
  ok &= curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // Redirections are followed hop by hop in SendRequest, so that each is judged before it is
  // followed and the login goes only where the hop check says.
  ok &= curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  // Bodies are stored as sent: no Accept-Encoding is asked for (CURLOPT_ACCEPT_ENCODING stays
  // unset) and nothing is decoded.
  ok &= curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.timeouts.connect.count())) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  // A receive buffer that takes a typical picture with its head in one read, where libcurl's
  // default of 16 KB needs a second read and a second pass through the multi handle per file.
  // Only a wish: the transfer goes on with libcurl's buffer if it refuses.
  (void)curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  if (!options.agentName.empty()) {
    ok &= curl_easy_setopt(easy, CURLOPT_USERAGENT, options.agentName.c_str()) == CURLE_OK;
  }
  if (options.useProxy) {
    ok &= curl_easy_setopt(easy, CURLOPT_PROXY, m_session.proxy.c_str()) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_NOPROXY, "") == CURLE_OK;
  } else if (m_session.direct) {
    // What the empty environment means, said once: libcurl would look up its proxy variables
    // again for every request.
    ok &= curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_NOPROXY, "") == CURLE_OK;
  }
  ok &= curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_handle.errorBuffer) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_HEADERDATA, &m_handle) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteCallback) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_WRITEDATA, &m_handle) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &PrereqCallback) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_PREREQDATA, &m_handle) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &m_handle) == CURLE_OK;
  ok &= curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  return ok;
}

bool HttpTransfer::Configure() {
  CURL* easy = m_handle.easy;
  if (!m_handle.configured) {
    if (!ConfigureSession()) {
      // Back to libcurl's defaults, so the next transfer starts over.
      curl_easy_reset(easy);
      return false;
    }
    m_handle.configured = true;
  }
  bool ok = SetTarget();
  for (const std::string& line : m_requestHeaders) {
    curl_slist* grown = curl_slist_append(m_headerList, line.c_str());
    if (!grown) return false;
    m_headerList = grown;
  }
  // Null when this transfer adds none: the list of an earlier one is gone.
  ok &= curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList) == CURLE_OK;
  return ok;
}

// The URL and login of the request under way (the first, or a hop).
bool HttpTransfer::SetTarget() {
  CURL* easy = m_handle.easy;
  m_handle.errorBuffer[0] = '\0';
  bool ok = curl_easy_setopt(easy, CURLOPT_URL, m_currentUrl.c_str()) == CURLE_OK;
  // Over TLS a request waits for a connection being made to its host, which may turn out to
  // multiplex, rather than open one more; in clear text none ever does, and waiting would only
  // queue the request behind the one on it.
  const bool secure = StartsWithIgnoringAsciiCase(m_currentUrl, "https:");
  ok &= curl_easy_setopt(easy, CURLOPT_PIPEWAIT, secure ? 1L : 0L) == CURLE_OK;
  // Every request says whether it logs in: a login never carries over to the next one.
  if (m_login && !m_user.empty()) {
    ok &= curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_USERNAME, m_user.c_str()) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_PASSWORD, m_password.c_str()) == CURLE_OK;
  } else {
    ok &= curl_easy_setopt(easy, CURLOPT_USERNAME, nullptr) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_PASSWORD, nullptr) == CURLE_OK;
  }
  return ok;
}

// The Location of a redirection that ended its head (the first such line, as libcurl takes it);
// empty when the head is none, so the response is the final one.
std::string HttpTransfer::RedirectLocation() const {
  if (!m_blockEnded || !m_blockLocation || m_blockStatus < 300 || m_blockStatus >= 400) return {};
  std::string_view block = m_block;
  while (!block.empty()) {
    const size_t end = block.find("\r\n");
    const std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 2);
    if (!StartsWithIgnoringAsciiCase(line, "location:")) continue;
    std::string_view value = line.substr(9);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return std::string(value);
  }
  return {};
}

// Judges the redirection the finished response asked for and, when it is followed, prepares the
// next request on the same handle. False when the transfer failed.
bool HttpTransfer::FollowRedirect(const std::string& location) {
  std::string target;
  std::string scheme;
  if (!ResolveLocation(m_currentUrl, location, target, scheme)) {
    return Fail(TransferError::BadUrl, "The redirection to " + location + " cannot be followed.");
  }
  if (scheme != "http" && scheme != "https") {
    return Fail(TransferError::Refused,
                "The redirection to " + target + " was refused: only http and https are fetched.");
  }
  if (m_hops >= kMaxRedirects) {
    return Fail(TransferError::TooManyRedirects,
                "More than " + std::to_string(kMaxRedirects) + " redirections.");
  }
  HopDecision decision;
  if (m_hopCheck) {
    decision = m_hopCheck(target);
  } else {
    decision.follow = true;
    decision.login = SameOrigin(m_url, target);
  }
  if (m_aborted) return Fail(TransferError::Aborted, "The transfer was aborted.");
  if (!decision.follow) return Fail(TransferError::HopRefused, "redirected to " + target);

  // A finished transfer leaves the multi handle with its connection cached for the next hop,
  // unless the redirection sent more than it announced.
  if (m_finished && m_result == CURLE_OK) DropSpoiledConnection();
  Detach();
  ++m_hops;
  m_currentUrl = std::move(target);
  m_login = decision.login;
  m_previousClass = m_class;
  m_block.clear();
  m_blockStatus = 0;
  m_blockLocation = false;
  m_blockEnded = false;
  m_headComplete = false;
  m_finished = false;
  m_spoilChecked = false;
  m_result = CURLE_OK;
  m_body.clear();
  m_bodyPos = 0;
  m_connected = false;
  m_sending = false;
  m_uploaded = 0;
  m_requestBytes = 0;
  m_redirectBytes = 0;
  m_redirectCut = false;
  if (!SetTarget()) return Fail(TransferError::Other, "The request could not be prepared.");
  return true;
}

// The class of the address a request goes to: the one connected to, or through a proxy, which
// hides it, a numeric host of the URL (a name counts as public unless it is localhost).
AddressClass HttpTransfer::ClassOfConnection(const char* primaryIp) const {
  std::string address = primaryIp ? primaryIp : "";
  if (m_session.options.useProxy || !m_session.direct) {
    UrlParts parts;
    (void)ParseUrl(m_currentUrl, parts);
    address = parts.server;
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
      address = address.substr(1, address.size() - 2);
    }
    const std::string lower = AsciiLowerCopy(address);
    if (lower == "localhost" || lower.ends_with(".localhost")) return AddressClass::Local;
  }
  const size_t zone = address.find('%');
  if (zone != std::string::npos) address.resize(zone);
  return m_session.options.addressClass ? m_session.options.addressClass(address)
                                        : ClassifyAddress(address);
}

// Configures the request and puts it on the multi handle, where any transfer's wait drives it.
bool HttpTransfer::Begin() {
  if (m_aborted) return Fail(TransferError::Aborted, "The transfer was aborted.");
  m_stage = Stage::Sending;
  m_handle.transfer = this;
  if (!Configure()) return Fail(TransferError::Other, "The request could not be prepared.");
  const CURLMcode added = curl_multi_add_handle(m_session.multi, m_handle.easy);
  if (added != CURLM_OK) return Fail(TransferError::Other, curl_multi_strerror(added));
  m_added = true;
  return true;
}

bool HttpTransfer::Start() {
  if (m_stage != Stage::Prepared) return m_startedAhead;
  if (!Begin()) return false;
  m_startedAhead = true;
  return true;
}

bool HttpTransfer::SendRequest() {
  if (m_startedAhead) {
    // Started ahead of its turn: what arrived meanwhile is kept, and the time-outs count from
    // now, as for a request sent now.
    m_startedAhead = false;
    const auto now = Clock::now();
    m_lastProgress = now;
    if (m_connected) m_requestSent = now;
  } else {
    if (m_stage != Stage::Prepared) {
      if (m_stage != Stage::Failed) Fail(TransferError::Other, "The request was already sent.");
      return false;
    }
    if (!Begin()) return false;
  }
  for (;;) {
    if (!m_added) {
      const CURLMcode added = curl_multi_add_handle(m_session.multi, m_handle.easy);
      if (added != CURLM_OK) return Fail(TransferError::Other, curl_multi_strerror(added));
      m_added = true;
    }

    if (!Pump([this] { return m_headComplete; })) return false;
    if (m_localRefused) {
      return Fail(TransferError::LocalNetwork,
                  "redirected to " + m_currentUrl + ", an address of the local network");
    }
    if (m_headComplete || (m_finished && m_result != CURLE_OK && !m_redirectCut)) break;
    const std::string location = RedirectLocation();
    if (location.empty()) break;
    if (!FollowRedirect(location)) return false;
  }
  // A failure after a complete head (a body cut short in the same packet) is the reads' to
  // report, after the bytes that came.
  if (m_finished && m_result != CURLE_OK && !m_headComplete) return FailWithCode(m_result);
  // A finished transfer whose last head looked like a redirection but named nowhere to go: it is
  // the final response.
  if (!m_headComplete) TakeFinalHead();
  if (m_rawHeaders.empty()) return Fail(TransferError::Network, "The server sent no response.");

  long status = 0;
  curl_easy_getinfo(m_handle.easy, CURLINFO_RESPONSE_CODE, &status);
  m_status = static_cast<int32_t>(status);
  curl_off_t length = -1;
  curl_easy_getinfo(m_handle.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  m_contentLength = length < 0 ? -1 : static_cast<int64_t>(length);
  m_stage = Stage::Receiving;
  return true;
}

int64_t HttpTransfer::Read(char* buffer, size_t count) {
  if (m_aborted) {
    Fail(TransferError::Aborted, "The transfer was aborted.");
    return -1;
  }
  if (m_stage != Stage::Receiving) {
    if (m_stage != Stage::Failed) Fail(TransferError::Other, "No response to read from.");
    return -1;
  }
  if (count == 0) return 0;
  if (Buffered() == 0 && !m_finished) {
    if (m_paused) {
      m_paused = false;
      curl_easy_pause(m_handle.easy, CURLPAUSE_CONT);  // may hand over held data at once
    }
    // The receive time-out counts from the moment the reader waits.
    m_lastProgress = Clock::now();
    if (Buffered() == 0 && !Pump([this] { return Buffered() > 0; })) return -1;
  }
  if (Buffered() > 0) {
    const size_t n = std::min(count, Buffered());
    std::copy_n(m_body.data() + m_bodyPos, n, buffer);
    m_bodyPos += n;
    if (m_bodyPos == m_body.size()) {
      m_body.clear();
      m_bodyPos = 0;
    }
    return static_cast<int64_t>(n);
  }
  if (m_result != CURLE_OK) {
    FailWithCode(m_result);
    return -1;
  }
  return 0;
}

void HttpTransfer::Close() {
  if (m_closed.exchange(true)) return;
  if (m_finished && m_result == CURLE_OK) DropSpoiledConnection();
  Detach();
  if (m_handle.transfer == this) m_handle.transfer = nullptr;
  // The handle must not point to the list once it is freed.
  if (m_headerList) curl_easy_setopt(m_handle.easy, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(m_headerList);
  m_headerList = nullptr;
  m_stage = Stage::Closed;
  m_startedAhead = false;
  m_handle.busy = false;
}

bool HttpTransfer::Abort() {
  if (m_closed) return false;
  m_aborted = true;
  // Safe from any thread: wakes a curl_multi_poll that the worker is blocked in.
  curl_multi_wakeup(m_session.multi);
  return true;
}

template <class Done>
bool HttpTransfer::Pump(Done done) {
  const HttpTimeouts& timeouts = m_session.options.timeouts;
  m_pumpMark = Clock::now();
  for (;;) {
    if (m_aborted) return Fail(TransferError::Aborted, "The transfer was aborted.");
    int running = 0;
    const CURLMcode code = curl_multi_perform(m_session.multi, &running);
    if (code != CURLM_OK) return Fail(TransferError::Other, curl_multi_strerror(code));
    int queued = 0;
    // A message may be another transfer's: it goes to whichever transfer its handle serves.
    while (CURLMsg* message = curl_multi_info_read(m_session.multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      for (const auto& handle : m_session.handles) {
        if (handle->easy != message->easy_handle || !handle->transfer) continue;
        HttpTransfer& done = *handle->transfer;
        done.m_finished = true;
        done.m_result = message->data.result;
        // With several transfers the connection is judged now, while it is idle in the cache:
        // by the time this one is closed the next transfer may be on it.
        if (m_session.handles.size() > 1 && done.m_result == CURLE_OK) done.DropSpoiledConnection();
      }
    }
    if (m_connected) {
      const auto now = Clock::now();
      m_watched += now - m_pumpMark;
      m_pumpMark = now;
    }
    if (done() || m_finished) return true;
    if (m_aborted) continue;

    // libcurl's connect time-out covers the way to a ready connection; from there on a request
    // that cannot be written, or a response that sends nothing, ends the transfer.
    // Abort wakes the wait; libcurl shortens it to its own timers (the connect time-out).
    milliseconds wait = timeouts.connect;
    if (m_connected) {
      const auto now = Clock::now();
      const bool sending = WantsToSend();
      long requestBytes = 0;
      curl_easy_getinfo(m_handle.easy, CURLINFO_REQUEST_SIZE, &requestBytes);
      if (sending != m_sending || requestBytes != m_requestBytes) {
        m_sending = sending;
        m_requestBytes = requestBytes;
        m_lastProgress = now;
      }
      const milliseconds limit = sending ? timeouts.send : timeouts.receive;
      const auto idle = std::chrono::duration_cast<milliseconds>(now - m_lastProgress);
      if (idle >= limit) {
        return Fail(TransferError::TimedOut,
                    (sending ? "The request could not be sent within " : "No data received for ") +
                        std::to_string(limit.count()) + " ms.");
      }
      wait = limit - idle;
      // Header lines and interim answers each restart the silence above; the head as a whole
      // has the receive time-out from the request on. Before its first line only the silence
      // counts, so a server that sends nothing at all is always told as silent.
      if (!m_headComplete && !m_block.empty()) {
        const auto headTime = std::chrono::duration_cast<milliseconds>(now - m_requestSent);
        if (headTime >= timeouts.receive) {
          return Fail(TransferError::TimedOut,
                      "no complete response head within " + DurationText(timeouts.receive));
        }
        wait = std::min(wait, timeouts.receive - headTime);
      }
      if (!WatchSpeed(wait)) return false;
    }
    const int waitMs = static_cast<int>(std::max<milliseconds::rep>(wait.count(), 1));
    curl_multi_poll(m_session.multi, nullptr, 0, waitMs, nullptr);
  }
}

// Takes the steps of watched time passed so far: each compares the bytes received over the last
// lowSpeedTime with the limit. False (the transfer failed) when they are too few; else wait is
// shortened to the next step.
bool HttpTransfer::WatchSpeed(milliseconds& wait) {
  const HttpTimeouts& timeouts = m_session.options.timeouts;
  if (timeouts.lowSpeedBytes <= 0 || timeouts.lowSpeedTime.count() <= 0) return true;
  const milliseconds step = std::max(timeouts.lowSpeedTime / kLowSpeedSteps, milliseconds(1));
  // Whole steps: the window may fall short of lowSpeedTime by less than kLowSpeedSteps ms.
  const int64_t window = step.count() * kLowSpeedSteps;
  while (m_watched >= (m_steps + 1) * step) {
    ++m_steps;
    int64_t& slot = m_stepReceived[static_cast<size_t>(m_steps % kLowSpeedSteps)];
    // Before it is overwritten the slot holds the count of kLowSpeedSteps steps ago.
    if (m_steps >= kLowSpeedSteps && (m_received - slot) * 1000 < timeouts.lowSpeedBytes * window) {
      return Fail(TransferError::TimedOut, "fewer than " + std::to_string(timeouts.lowSpeedBytes) +
                                               " bytes a second for " +
                                               DurationText(timeouts.lowSpeedTime));
    }
    slot = m_received;
  }
  const auto untilStep = std::chrono::ceil<milliseconds>((m_steps + 1) * step - m_watched);
  wait = std::min(wait, std::max(untilStep, milliseconds(1)));
  return true;
}

bool HttpTransfer::WantsToSend() const {
  fd_set readSet, writeSet, errorSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&errorSet);
  int maxFd = -1;
  if (curl_multi_fdset(m_session.multi, &readSet, &writeSet, &errorSet, &maxFd) != CURLM_OK) {
    return false;
  }
  // With other transfers on the multi handle only this one's own connection tells.
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (m_session.handles.size() > 1 &&
      curl_easy_getinfo(m_handle.easy, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
      socket != CURL_SOCKET_BAD) {
#ifdef _WIN32
    return FD_ISSET(socket, &writeSet) != 0;
#else
    return socket <= maxFd && FD_ISSET(socket, &writeSet);
#endif
  }
#ifdef _WIN32
  // A Windows set lists its sockets; their numbers are handles, not small indexes.
  return maxFd >= 0 && writeSet.fd_count > 0;
#else
  for (int fd = 0; fd <= maxFd; ++fd) {
    if (FD_ISSET(fd, &writeSet)) return true;
  }
  return false;
#endif
}

bool HttpTransfer::Fail(TransferError error, std::string text) {
  if (m_stage != Stage::Failed) {
    m_error = error;
    m_errorText = std::move(text);
  }
  if (m_stage != Stage::Closed) m_stage = Stage::Failed;
  Detach();
  return false;
}

bool HttpTransfer::FailWithCode(CURLcode code) {
  if (code == CURLE_ABORTED_BY_CALLBACK && m_aborted) {
    return Fail(TransferError::Aborted, "The transfer was aborted.");
  }
  if (!m_badFraming.empty()) {
    // Where one reading of the length ends, another could see the next answer begin: the
    // connection goes with the response.
    ShutDownConnection();
    return Fail(TransferError::BadFraming, m_badFraming);
  }
  TransferError error = ErrorOfCode(code);
  // libcurl reports a response that is not HTTP (HTTP/0.9 or garbage) with the same code as a
  // refused scheme; only a URL or a redirection to another scheme counts as refused.
  const bool schemeRefused = !m_connected || (m_blockEnded && m_blockLocation);
  if (code == CURLE_UNSUPPORTED_PROTOCOL && !schemeRefused) error = TransferError::Network;
  const char* text = m_handle.errorBuffer;
  return Fail(error, text[0] ? text : curl_easy_strerror(code));
}

// libcurl reads an answer only up to its announced length and keeps the connection. Bytes a
// server sent beyond it belong to no answer, and the next request on that connection would take
// them for its own answer: a connection that holds any is shut down, so it is not used again.
void HttpTransfer::DropSpoiledConnection() {
  if (m_spoilChecked) return;
  m_spoilChecked = true;
  const curl_socket_t socket = OwnSocket();
  if (socket == CURL_SOCKET_BAD) return;
#ifdef _WIN32
  // No non-blocking flag for one call: ask how many bytes wait instead.
  u_long waiting = 0;
  if (::ioctlsocket(socket, FIONREAD, &waiting) == 0 && waiting > 0) ::shutdown(socket, SD_BOTH);
#else
  char byte = 0;
  if (::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) ::shutdown(socket, SHUT_RDWR);
#endif
}

void HttpTransfer::ShutDownConnection() {
  const curl_socket_t socket = OwnSocket();
  if (socket != CURL_SOCKET_BAD) {
#ifdef _WIN32
    ::shutdown(socket, SD_BOTH);
#else
    ::shutdown(socket, SHUT_RDWR);
#endif
  }
}

// The socket of this transfer's last HTTP/1 connection, unless another open transfer of the
// session uses it now.
curl_socket_t HttpTransfer::OwnSocket() const {
  // An HTTP/2 connection carries other streams: its frames are never another answer's bytes, and
  // ending it would end them.
  long version = 0;
  if (curl_easy_getinfo(m_handle.easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
      version >= CURL_HTTP_VERSION_2_0) {
    return CURL_SOCKET_BAD;
  }
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(m_handle.easy, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
      socket == CURL_SOCKET_BAD) {
    return CURL_SOCKET_BAD;
  }
  for (const auto& handle : m_session.handles) {
    if (handle.get() == &m_handle || !handle->transfer) continue;
    curl_socket_t other = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(handle->easy, CURLINFO_ACTIVESOCKET, &other) == CURLE_OK &&
        other == socket) {
      return CURL_SOCKET_BAD;
    }
  }
  return socket;
}

void HttpTransfer::Detach() {
  // Removing an unfinished transfer closes its connection; a finished one stays cached.
  if (!m_added) return;
  curl_multi_remove_handle(m_session.multi, m_handle.easy);
  m_added = false;
}

// False when the line makes the response's length untrustworthy: the transfer then ends.
bool HttpTransfer::OnHeaderLine(std::string_view line) {
  m_lastProgress = Clock::now();
  m_received += static_cast<int64_t>(line.size());
  if (m_headComplete) return true;  // trailers of a chunked body
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    m_block.clear();
    m_blockStatus = StatusOfLine(line);
    m_blockLocation = false;
    m_blockEnded = false;
    m_blockLength = -1;
  } else if (m_blockEnded) {
    return true;
  }
  m_block.append(line).append("\r\n");
  if (!line.empty()) {
    if (StartsWithIgnoringAsciiCase(line, "location:")) m_blockLocation = true;
    // libcurl reads a length too large as none, and of two lengths takes the last: either way
    // a body cut short, or the start of another answer, would pass for the whole body.
    constexpr std::string_view kLength = "content-length:";
    if (m_blockStatus >= 200 && StartsWithIgnoringAsciiCase(line, kLength)) {
      int64_t length = -1;
      std::string why = ReadContentLength(line.substr(kLength.size()), length);
      if (why.empty() && m_blockLength >= 0 && length != m_blockLength) {
        why = TwoLengths(m_blockLength, length);
      }
      if (!why.empty()) {
        m_badFraming = std::move(why);
        return false;
      }
      m_blockLength = length;
    }
    return true;
  }
  m_blockEnded = true;
  // Interim responses and redirections that libcurl follows are not the final head. A redirection
  // that is not followed (refused scheme, too many hops) ends the transfer with an error instead.
  const bool interim = m_blockStatus >= 100 && m_blockStatus < 200;
  const bool redirect = m_blockStatus >= 300 && m_blockStatus < 400 && m_blockLocation;
  if (!interim && !redirect) TakeFinalHead();
  return true;
}

void HttpTransfer::TakeFinalHead() {
  if (!m_block.empty() && !m_blockEnded) m_block += "\r\n";
  m_rawHeaders = m_block;
  m_headComplete = true;
}

// Each callback serves its handle's open transfer; with none open (which libcurl gives no
// reason for) it refuses the data.
HttpTransfer* OpenTransfer(void* handle) {
  return static_cast<HttpSession::Impl::Handle*>(handle)->transfer;
}

size_t HttpTransfer::HeaderCallback(char* data, size_t size, size_t count, void* session) {
  HttpTransfer* transfer = OpenTransfer(session);
  if (!transfer) return 0;
  const size_t n = size * count;
  return transfer->OnHeaderLine(std::string_view(data, n)) ? n : 0;
}

size_t HttpTransfer::WriteCallback(char* data, size_t size, size_t count, void* session) {
  HttpTransfer* open = OpenTransfer(session);
  if (!open) return 0;
  HttpTransfer& transfer = *open;
  const size_t n = size * count;
  if (!transfer.m_headComplete) {
    // A redirection's own body is dropped; one that goes on and on ends its connection.
    if (!transfer.RedirectLocation().empty()) {
      transfer.m_redirectBytes += n;
      transfer.m_lastProgress = Clock::now();
      if (transfer.m_redirectBytes <= kRedirectBodyKept) return n;
      transfer.m_redirectCut = true;
      return 0;
    }
    // Otherwise the head is the final one, even if it looked like a redirection.
    transfer.TakeFinalHead();
  }
  if (transfer.Buffered() >= (transfer.m_startedAhead ? kAheadBufferHigh : kBufferHigh)) {
    transfer.m_paused = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps these bytes and hands them over again
  }
  transfer.m_body.append(data, n);
  transfer.m_received += static_cast<int64_t>(n);
  transfer.m_lastProgress = Clock::now();
  return n;
}

int HttpTransfer::PrereqCallback(void* session, char* primaryIp, char*, int, int) {
  HttpTransfer* transfer = OpenTransfer(session);
  if (!transfer) return CURL_PREREQFUNC_ABORT;
  // Judged on the connection the request is about to go out on, so no later lookup can lead it
  // elsewhere: a public page must not point the crawler at the user's own network.
  transfer->m_class = transfer->ClassOfConnection(primaryIp);
  if (transfer->m_hops > 0 &&
      HopLeadsIntoLocalNetwork(transfer->m_previousClass, transfer->m_class)) {
    transfer->m_localRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  const auto now = Clock::now();
  if (!transfer->m_connected) {
    // The head's deadline and the low-speed watch start with the first request.
    transfer->m_requestSent = now;
    transfer->m_pumpMark = now;
  }
  transfer->m_connected = true;
  transfer->m_sending = false;
  transfer->m_lastProgress = now;
  return CURL_PREREQFUNC_OK;
}

int HttpTransfer::ProgressCallback(void* session, curl_off_t, curl_off_t, curl_off_t,
                                   curl_off_t ulnow) {
  HttpTransfer* transfer = OpenTransfer(session);
  if (!transfer) return 1;
  if (ulnow != transfer->m_uploaded) {
    transfer->m_uploaded = ulnow;
    transfer->m_lastProgress = Clock::now();
  }
  return transfer->m_aborted ? 1 : 0;
}

}  // namespace

AddressClass ClassifyAddress(std::string_view address) {
  // Text with a NUL in it is no address, whatever stands before the NUL.
  if (address.find('\0') != std::string_view::npos) return AddressClass::Public;
  const std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return ClassifyIpv4(ntohl(v4.s_addr));
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return AddressClass::Public;
  const uint8_t* b = v6.s6_addr;
  const bool zeroTen = std::all_of(b, b + 10, [](uint8_t x) { return x == 0; });
  if (zeroTen && b[10] == 0xFF && b[11] == 0xFF) {  // ::ffff:a.b.c.d
    return ClassifyIpv4(uint32_t{b[12]} << 24 | uint32_t{b[13]} << 16 | uint32_t{b[14]} << 8 |
                        uint32_t{b[15]});
  }
  if (zeroTen && b[10] == 0 && b[11] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] <= 1) {
    return AddressClass::Local;  // :: and ::1
  }
  if ((b[0] & 0xFE) == 0xFC) return AddressClass::Local;                  // fc00::/7
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return AddressClass::Local;  // fe80::/10
  return AddressClass::Public;
}

std::string ProxyUrl(std::string_view host, long port) {
  return "http://" + std::string(host) + ":" + std::to_string(port);
}

std::string EncodeRequestUrl(std::string_view url) {
  size_t start = 0;
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    start = url.find_first_of("/?#", scheme + 3);
    if (start == std::string_view::npos) return std::string(url);
  }
  std::string out(url.substr(0, start));
  out.reserve(url.size() + 16);
  for (const char c : url.substr(start)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      AppendEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string CompatibilityHeaderBlock(std::string_view host, uint16_t port) {
  std::string block =
      "Accept: image/gif, image/x-xbitmap, image/jpeg, */*\r\n"
      "Accept-Language: en-us\r\n";
  block += port == 443 ? "Referer: https://" : "Referer: http://";
  block.append(host).append("/index.html\r\n");
  block += "Connection: Keep-Alive\r\n";
  return block;
}

HttpSession::HttpSession(HttpSessionOptions options) : m_impl(std::make_unique<Impl>()) {
  InitCurlOnce();
  m_impl->options = std::move(options);
  if (m_impl->options.useProxy) {
    m_impl->proxy = ProxyUrl(m_impl->options.proxyHost, m_impl->options.proxyPort);
  }
  m_impl->direct = !m_impl->options.useProxy && !EnvironmentNamesAProxy();
  m_impl->multi = curl_multi_init();
  auto first = std::make_unique<Impl::Handle>();
  first->easy = curl_easy_init();
  m_impl->handles.push_back(std::move(first));
  if (m_impl->multi) {
    // Never more connections to one host than transfers may be open at once.
    const long transfers = std::max(1L, m_impl->options.maxTransfers);
    curl_multi_setopt(m_impl->multi, CURLMOPT_MAX_HOST_CONNECTIONS, transfers);
    curl_multi_setopt(m_impl->multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  }
}

HttpSession::~HttpSession() {
  for (const auto& handle : m_impl->handles) {
    if (handle->easy) curl_easy_cleanup(handle->easy);
  }
  if (m_impl->multi) curl_multi_cleanup(m_impl->multi);
}

bool HttpSession::IsValid() const { return m_impl->handles.front()->easy && m_impl->multi; }

const HttpSessionOptions& HttpSession::Options() const { return m_impl->options; }

std::unique_ptr<Transfer> HttpSession::OpenRequest(std::string_view url, std::string_view user,
                                                   std::string_view password, HopCheck hopCheck) {
  if (!IsValid()) return nullptr;
  Impl::Handle* free = nullptr;
  for (const auto& handle : m_impl->handles) {
    if (!handle->busy) {
      free = handle.get();
      break;
    }
  }
  if (!free) {
    if (static_cast<long>(m_impl->handles.size()) >= m_impl->options.maxTransfers) return nullptr;
    auto added = std::make_unique<Impl::Handle>();
    added->easy = curl_easy_init();
    if (!added->easy) return nullptr;
    free = added.get();
    m_impl->handles.push_back(std::move(added));
  }
  free->busy = true;
  return std::make_unique<HttpTransfer>(*m_impl, *free, EncodeRequestUrl(url), user, password,
                                        std::move(hopCheck));
}
