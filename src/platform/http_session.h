// The internet session of one worker on libcurl: reused easy handles on one multi handle, so
// connections stay alive from one entry to the next, and the HTTP GET transfers the fetch drives
// through Transfer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/transfer.h"

// Fixed time-outs of every request. Connect covers name lookup, TCP and TLS handshakes; send
// ends a request that could not be written for that long; receive ends a transfer when no byte
// arrived for that long (waiting for the response head, or between body blocks), and also when
// the final response head is not complete that long after the request went out, however many
// header lines or interim answers keep arriving.
inline constexpr std::chrono::milliseconds kConnectTimeout{20000};
inline constexpr std::chrono::milliseconds kSendTimeout{30000};
inline constexpr std::chrono::milliseconds kReceiveTimeout{40000};

// The low-speed limit: a transfer that received fewer than kLowSpeedBytes a second on average
// over any kLowSpeedTime of its life ends as timed out, so a server that trickles can hold an
// entry for a bounded time only. Time in which the reader does not ask for data (a paused
// transfer) does not count.
inline constexpr int64_t kLowSpeedBytes = 10;
inline constexpr std::chrono::milliseconds kLowSpeedTime = kReceiveTimeout;

// Redirections followed at most; one more ends the transfer with TooManyRedirects.
inline constexpr long kMaxRedirects = 20;

struct HttpTimeouts {
  std::chrono::milliseconds connect = kConnectTimeout;
  std::chrono::milliseconds send = kSendTimeout;
  std::chrono::milliseconds receive = kReceiveTimeout;
  int64_t lowSpeedBytes = kLowSpeedBytes;  // a second; 0 turns the low-speed limit off
  std::chrono::milliseconds lowSpeedTime = kLowSpeedTime;
};

// Where an address leads: Local for loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7),
// link-local (169.254/16, fe80::/10) and unspecified (0/8, ::) addresses, IPv4 ones also when
// mapped into IPv6; Public for every other numeric address and for text that is none.
enum class AddressClass { Public, Local };
AddressClass ClassifyAddress(std::string_view address);
// The one hop always refused, whatever the requester says: from a public address to a local one,
// so that a public page cannot point the crawler at the user's own network.
constexpr bool HopLeadsIntoLocalNetwork(AddressClass from, AddressClass to) {
  return from == AddressClass::Public && to == AddressClass::Local;
}
// Tells the class of a numeric address (as libcurl reports the one it connected to).
using AddressClassifier = std::function<AddressClass(std::string_view address)>;

// What a session is opened with; the worker fills it from the application's preferences.
struct HttpSessionOptions {
  std::string agentName;  // the User-Agent header; none is sent when empty
  // With useProxy every request goes through "http://<proxyHost>:<proxyPort>" and no bypass list
  // applies. Without it the system's configuration holds (on Linux libcurl's proxy variables:
  // http_proxy, https_proxy, all_proxy, no_proxy); a session opened while none of the proxy
  // variables is set goes direct for its whole life.
  bool useProxy = false;
  std::string proxyHost;
  long proxyPort = 0;
  HttpTimeouts timeouts;  // the fixed values above; tests lower them
  // The class of each address connected to; ClassifyAddress when empty. Tests give their own,
  // since every test host is on loopback.
  AddressClassifier addressClass;
  // Transfers that may be open at once, each on an easy handle of its own, all driven together
  // on the session's one multi handle; also the most connections to one host.
  long maxTransfers = 1;
  // The certificates trusted in place of the system's (a PEM file); empty for the system's.
  // Tests give their own server's.
  std::string caFile;
};

// The proxy text for a named proxy: "http://%s:%ld".
std::string ProxyUrl(std::string_view host, long port);

// The URL as sent: blanks, control bytes and bytes of 0x80 and above after the host are
// percent-encoded (upper-case hex); '%' escapes already there and everything else stay as they
// are. 'http://h/my pic.jpg' becomes 'http://h/my%20pic.jpg'.
std::string EncodeRequestUrl(std::string_view url);

// The header block of the compatibility mode, four lines each ending in "\r\n": Accept,
// Accept-Language, a Referer to "/index.html" on host (https when port is 443, else http), and
// Connection: Keep-Alive.
std::string CompatibilityHeaderBlock(std::string_view host, uint16_t port);

class HttpSession {
 public:
  explicit HttpSession(HttpSessionOptions options = {});
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // False when libcurl could not give the handles; OpenRequest then returns null.
  bool IsValid() const;
  const HttpSessionOptions& Options() const;

  // Prepares a GET of url (absolute http or https, as queued: EncodeRequestUrl is applied here).
  // Nothing is sent before SendRequest. When user is not empty, a Basic login with user and
  // password goes with the request. Redirections are followed by the transfer itself, at most
  // kMaxRedirects, only to http and https, each after hopCheck allowed it and with the login only
  // where it said so; without a hopCheck every hop is followed and the login goes only to url's
  // own origin (scheme, host and port). A hop from a public address to a local one (see
  // AddressClass; with a proxy the class of a numeric host in the URL) is always refused.
  // At most maxTransfers at a time: null while that many of this session are open.
  // The transfer must be closed or destroyed before the session.
  std::unique_ptr<Transfer> OpenRequest(std::string_view url, std::string_view user = {},
                                        std::string_view password = {}, HopCheck hopCheck = {});

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};
