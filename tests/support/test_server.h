// An in-process HTTP server for tests, on the loopback interface with a free port: every path
// answers with a programmed Reply (any status and headers, lying or missing lengths, slow,
// stalling or dropped bodies, Basic authentication), and every request is recorded with the
// connection it came on.
//
//   TestServer server;
//   server.Route("/a.html", Reply{200, {{"Content-Type", "text/html"}}, "<a href=b.html>"});
//   server.Route("/old", Reply::Redirect("http://127.0.0.1:{{port}}/a.html"));
//   server.Route("/slow", Reply{.body = "0123456789", .stallAfter = 4});
//   ... fetch server.Url("/old") ...
//   EXPECT_EQ(server.Requests().size(), 2u);
//
// A 206 without a Content-Range of its own is cut to the request's Range by the server library;
// every other reply goes out as programmed, whatever the request's Range.
//
// Headers and body may contain "{{port}}", replaced by the server's port. Every method is
// answered alike; an unrouted path gets 404 "not found". Connections are kept alive for as many
// requests and as long an idle time as any test needs. Stopping (or destroying) the server never
// waits for stalled bodies or idle kept-alive connections: it ends them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What a path answers. Aggregate: write Reply{404} or Reply{200, {{"A", "b"}}, "body"}, or with
// designated fields in this order: Reply{.body = "x", .stallAfter = 1}.
struct Reply {
  int status = 200;
  // Sent as given (in name order; the server adds Content-Length, Keep-Alive and the like). A
  // "Content-Length" here is the announced length, as contentLength; "Transfer-Encoding: chunked"
  // selects chunked.
  HeaderList headers{};
  std::string body{};

  // Framing. By default the body goes with a Content-Length of its own size.
  // The Content-Length announced instead. Above the body's size the server closes the connection
  // after the body (what a lying server does); below it the whole body is still sent.
  std::optional<size_t> contentLength{};
  bool noContentLength = false;  // no length at all: the body ends when the connection closes
  bool chunked = false;          // Transfer-Encoding: chunked, one chunk per piece sent

  // Faults, counted in body bytes.
  std::optional<size_t> dropAfter{};       // close the connection after this many bytes
  std::optional<size_t> stallAfter{};      // hold after this many bytes (0: head sent, no body yet)
                                           // until ReleaseStalls() or Stop()
  bool stallHead = false;                  // hold before anything is sent, status line included
  size_t paceBytes = 0;                    // slow body: send this many bytes at a time ...
  std::chrono::milliseconds paceDelay{0};  // ... with this pause between them

  // Basic authentication: when user is not empty, a request without exactly these credentials
  // gets 401 with a WWW-Authenticate challenge instead.
  std::string user{};
  std::string password{};

  static Reply Redirect(std::string location, int status = 302);
  static Reply Text(std::string body, std::string contentType = "text/html");
};

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query, percent-escapes untouched
  std::string path;    // the target up to '?'
  HeaderList headers;  // in name order, as the server library files them
  std::string remoteAddr;
  int remotePort = 0;
  std::string localAddr;  // which of the server's hosts was asked
  int localPort = 0;

  // The first value of a header (name without regard to case); empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // "addr:port" of the client's side: equal for requests on the same connection.
  std::string Connection() const;
};

class TestServer {
 public:
  // Computes a reply per request (for replies that change from one request to the next).
  using Handler = std::function<Reply(const RecordedRequest&)>;

  struct Options {
    // Also listen on 127.0.0.2 on the same port: a second host for outside-server and
    // redirection tests ("http://127.0.0.2:<port>/...").
    bool secondHost = false;
    // Listen on 127.0.0.1 up to 127.0.0.<hosts>, all on the same port (at least what secondHost
    // asks for): several hosts for load runs.
    size_t hosts = 1;
    size_t threads = 32;  // connections served at the same time
  };

  TestServer();
  explicit TestServer(Options options);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Programs a path. The target as sent is matched first (path with query, escapes as sent),
  // then the path without query, then the path with escapes decoded. May be called while
  // requests are served; a later Route of the same path replaces the earlier one.
  void Route(const std::string& path, Reply reply);
  void Route(const std::string& path, Handler handler);
  // Routes paths[0] -> paths[1] -> ... -> target with redirections of the given status.
  void RedirectChain(const std::vector<std::string>& paths, const std::string& target,
                     int status = 302);

  uint16_t Port() const;
  // "http://127.0.0.1:<port><path>", or on the other host.
  std::string Url(std::string_view path = "/", std::string_view host = "127.0.0.1") const;

  // Every request so far, in the order they arrived.
  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> RequestsFor(std::string_view path) const;
  size_t RequestCount() const;
  void ClearRequests();

  // Bodies (or heads) holding at a stall right now.
  size_t Stalled() const;
  // Lets every stall go on, those holding now and those reached later, until HoldStalls().
  void ReleaseStalls();
  void HoldStalls();

  // Ends the server: held stalls, bodies in progress and idle connections are cut.
  void Stop();

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

// Basic credentials as in an Authorization header: "Basic " + base64("user:password").
std::string BasicAuthorization(std::string_view user, std::string_view password);
