#include "support/test_server.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/ascii.h"
#include "support/socket_compat.h"

#if defined(__SANITIZE_THREAD__)
// libcpp-httplib is not built for ThreadSanitizer: the guard of its function-local static regex
// is invisible to it, so the first requests served at the same time look like a race inside the
// library. Accesses that the library itself makes are not ours to check.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n";
}
#endif

namespace {

constexpr size_t kNoLimit = static_cast<size_t>(-1);

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

Reply Reply::Redirect(std::string location, int status) {
  return Reply{status, {{"Location", std::move(location)}}, ""};
}

Reply Reply::Text(std::string body, std::string contentType) {
  return Reply{200, {{"Content-Type", std::move(contentType)}}, std::move(body)};
}

std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringAsciiCase(key, name)) return value;
  }
  return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
    return EqualsIgnoringAsciiCase(header.first, name);
  });
}

std::string RecordedRequest::Connection() const {
  return remoteAddr + ":" + std::to_string(remotePort);
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string plain = std::string(user) + ":" + std::string(password);
  std::string out = "Basic ";
  for (size_t i = 0; i < plain.size(); i += 3) {
    uint32_t group = static_cast<unsigned char>(plain[i]) << 16;
    if (i + 1 < plain.size()) group |= static_cast<unsigned char>(plain[i + 1]) << 8;
    if (i + 2 < plain.size()) group |= static_cast<unsigned char>(plain[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < plain.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < plain.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

struct TestServer::State {
  Options options;
  uint16_t port = 0;
  std::vector<std::unique_ptr<httplib::Server>> servers;
  std::vector<std::thread> threads;
  int wakeRead = -1;  // a pipe that ends every wait on a connection when the server stops
  int wakeWrite = -1;

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::map<std::string, Handler, std::less<>> routes;
  std::vector<RecordedRequest> requests;
  size_t stalled = 0;
  bool released = false;
  bool stopping = false;

  ~State() {
    if (wakeRead >= 0) test_socket::Close(wakeRead);
    if (wakeWrite >= 0) test_socket::Close(wakeWrite);
  }

  bool Start();
  void Stop();
  void Serve(const httplib::Request& request, httplib::Response& response);
  bool ServeConnection(int fd, httplib::Server& server);

  // Waits until fd is ready for events or the time passes; false on a time-out, a failed
  // socket, or when the server stops.
  bool Await(int fd, short events, int timeoutMs) const {
    pollfd fds[2] = {{test_socket::Handle(fd), events, 0},
                     {test_socket::Handle(wakeRead), POLLIN, 0}};
    for (;;) {
      const int ready = test_socket::Poll(fds, 2, timeoutMs);
      if (ready < 0 && test_socket::Interrupted()) continue;
      if (ready <= 0 || (fds[1].revents & POLLIN)) return false;
      return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
  }

  // Waits until the stalls are released; false when the server stops instead.
  bool Hold() {
    std::unique_lock lock(mutex);
    ++stalled;
    wake.wait(lock, [&] { return released || stopping; });
    --stalled;
    return !stopping;
  }

  // Sleeps for a paced body; false when the server stops meanwhile.
  bool Pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, delay, [&] { return stopping; });
  }
};

namespace {

// Sends one reply's body piece by piece, with its faults, for cpp-httplib's content providers.
struct BodyPlan {
  TestServer::State* state;
  std::string body;
  size_t sendable;  // bytes sent before the end or the drop
  bool closeAtEnd;  // the connection is cut when they are out (else the last chunk ends the body)
  std::optional<size_t> stallAfter;
  bool stallDone = false;
  size_t paceBytes;
  std::chrono::milliseconds paceDelay;

  // One call of the provider: offset is the count of body bytes written so far. Returning false
  // makes httplib drop the connection.
  bool Step(size_t offset, httplib::DataSink& sink) {
    if (stallAfter && !stallDone && offset >= *stallAfter) {
      stallDone = true;
      if (!state->Hold()) return false;
    }
    if (offset >= sendable) {
      if (closeAtEnd) return false;
      sink.done();
      return true;
    }
    size_t end = sendable;
    if (stallAfter && !stallDone) end = std::min(end, *stallAfter);
    if (paceBytes > 0) {
      end = std::min(end, offset + paceBytes);
      if (offset > 0 && paceDelay.count() > 0 && !state->Pause(paceDelay)) return false;
    }
    return sink.write(body.data() + offset, end - offset);
  }
};

constexpr int kIoTimeoutMs = 60000;  // a client that stops half-way through a request or a read

// One accepted connection as httplib reads and writes it, with every wait also ended by the
// server's stop.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(const TestServer::State& state, int fd) : m_state(state), m_fd(fd) {}

  bool Buffered() const { return m_begin < m_end; }
  bool is_readable() const override {
    return Buffered() || m_state.Await(m_fd, POLLIN, kIoTimeoutMs);
  }
  bool is_writable() const override { return m_state.Await(m_fd, POLLOUT, kIoTimeoutMs); }

  ssize_t read(char* ptr, size_t size) override {
    if (!Buffered()) {
      if (!is_readable()) return -1;
      const ssize_t n = test_socket::Receive(m_fd, m_buffer, sizeof m_buffer);
      if (n <= 0) return n;
      m_begin = 0;
      m_end = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, m_end - m_begin);
    std::memcpy(ptr, m_buffer + m_begin, n);
    m_begin += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    // Never block in send: a client that stops reading must not keep Stop() waiting.
    const ssize_t n = test_socket::Send(m_fd, ptr, size);
    return n < 0 && test_socket::WouldBlock() ? 0 : n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(::getsockname, ip, port);
  }
  socket_t socket() const override { return m_fd; }

 private:
  template <class Query>
  void Address(Query query, std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (query(test_socket::Handle(m_fd), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(address.sin_port);
  }

  const TestServer::State& m_state;
  const int m_fd;
  char m_buffer[4096];
  size_t m_begin = 0;
  size_t m_end = 0;
};

// httplib's own connection loop keeps an idle kept-alive connection until its time-out, even
// after stop(), and gives no handle on the socket; this one serves the same requests through
// httplib but waits on the server's stop as well.
class LoopbackServer final : public httplib::Server {
 public:
  explicit LoopbackServer(TestServer::State& state) : m_state(state) {}

  bool ServeRequest(httplib::Stream& stream, bool& connectionClosed) {
    return process_request(stream, false, connectionClosed, nullptr);
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    return m_state.ServeConnection(static_cast<int>(sock), *this);
  }

  TestServer::State& m_state;
};

}  // namespace

bool TestServer::State::ServeConnection(int fd, httplib::Server& server) {
  ConnectionStream stream(*this, fd);
  bool ok = true;
  // Any number of requests, any idle time between them: the connection lasts until the client
  // closes it or the server stops.
  while (ok && (stream.Buffered() || Await(fd, POLLIN, -1))) {
    bool connectionClosed = false;
    ok = static_cast<LoopbackServer&>(server).ServeRequest(stream, connectionClosed);
    if (connectionClosed) break;
  }
  ::shutdown(test_socket::Handle(fd), test_socket::kShutBoth);
  test_socket::Close(fd);
  return ok;
}

void TestServer::State::Serve(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest record;
  record.method = request.method;
  record.target = request.target;
  record.path = request.target.substr(0, request.target.find('?'));
  for (const auto& [name, value] : request.headers) {
    // httplib files the connection's addresses among the headers; they are fields here.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    record.headers.emplace_back(name, value);
  }
  record.remoteAddr = request.remote_addr;
  record.remotePort = request.remote_port;
  record.localAddr = request.local_addr;
  record.localPort = request.local_port;

  Handler handler;
  {
    std::lock_guard lock(mutex);
    requests.push_back(record);
    for (const std::string& key : {record.target, record.path, request.path}) {
      const auto found = routes.find(key);
      if (found != routes.end()) {
        handler = found->second;
        break;
      }
    }
  }
  Reply reply =
      handler ? handler(record) : Reply{404, {{"Content-Type", "text/plain"}}, "not found"};
  // httplib cuts the request's Range out of any reply by itself: a 206 without a Content-Range
  // of its own is left to it, every other reply goes out as programmed (a 200 whole). The
  // Request is httplib's own, not const there.
  const bool ownRange = std::any_of(reply.headers.begin(), reply.headers.end(), [](const auto& h) {
    return EqualsIgnoringAsciiCase(h.first, "Content-Range");
  });
  if (reply.status != 206 || ownRange) const_cast<httplib::Request&>(request).ranges.clear();

  const std::string portText = std::to_string(port);
  ReplaceAll(reply.body, "{{port}}", portText);
  for (auto& header : reply.headers) ReplaceAll(header.second, "{{port}}", portText);
  if (!reply.user.empty() &&
      record.Header("Authorization") != BasicAuthorization(reply.user, reply.password)) {
    reply = Reply{401,
                  {{"Content-Type", "text/plain"}, {"WWW-Authenticate", "Basic realm=\"test\""}},
                  "unauthorized"};
  }
  if (reply.stallHead && !Hold()) {
    response.status = 503;
    return;
  }

  response.status = reply.status;
  std::string contentType;
  for (const auto& [name, value] : reply.headers) {
    if (EqualsIgnoringAsciiCase(name, "Content-Length") && !value.empty() &&
        value.find_first_not_of("0123456789") == std::string::npos) {
      reply.contentLength = std::stoull(value);
    } else if (EqualsIgnoringAsciiCase(name, "Transfer-Encoding") &&
               value.find("chunked") != std::string::npos) {
      reply.chunked = true;
    } else if (EqualsIgnoringAsciiCase(name, "Content-Type")) {
      contentType = value;
    } else {
      response.headers.emplace(name, value);
    }
  }

  const bool plain = !reply.contentLength && !reply.noContentLength && !reply.chunked &&
                     !reply.dropAfter && !reply.stallAfter && reply.paceBytes == 0;
  if (plain) {
    response.set_content(reply.body, contentType);
  } else {
    const size_t announced = reply.contentLength.value_or(reply.body.size());
    auto plan = std::make_shared<BodyPlan>();
    plan->state = this;
    plan->sendable = std::min(reply.body.size(), reply.dropAfter.value_or(kNoLimit));
    // A body without length ends with the connection (httplib would keep it open), one with a
    // length that was not reached is cut off; only a chunked body ends by itself.
    plan->closeAtEnd = !reply.chunked || reply.dropAfter.has_value();
    plan->body = std::move(reply.body);
    plan->stallAfter = reply.stallAfter;
    plan->paceBytes = reply.paceBytes;
    plan->paceDelay = reply.paceDelay;
    if (reply.chunked) {
      response.set_chunked_content_provider(
          contentType,
          [plan](size_t offset, httplib::DataSink& sink) { return plan->Step(offset, sink); });
    } else if (reply.noContentLength) {
      response.set_header("Connection", "close");
      response.set_content_provider(contentType, [plan](size_t offset, httplib::DataSink& sink) {
        return plan->Step(offset, sink);
      });
    } else {
      response.set_content_provider(announced, contentType,
                                    [plan](size_t offset, size_t, httplib::DataSink& sink) {
                                      return plan->Step(offset, sink);
                                    });
    }
  }
  // httplib files an empty Content-Type when none was asked for; send none instead.
  if (contentType.empty()) response.headers.erase("Content-Type");
}

bool TestServer::State::Start() {
  int pipeEnds[2];
  if (!test_socket::WakePair(pipeEnds)) return false;
  wakeRead = pipeEnds[0];
  wakeWrite = pipeEnds[1];
  std::vector<std::string> hosts = {"127.0.0.1"};
  const size_t hostCount = std::max<size_t>(options.hosts, options.secondHost ? 2 : 1);
  for (size_t i = 2; i <= hostCount && i < 255; ++i) {
    hosts.push_back("127.0.0." + std::to_string(i));
  }
  for (int attempt = 0; attempt < 20; ++attempt) {
    servers.clear();
    bool bound = true;
    for (const std::string& host : hosts) {
      auto server = std::make_unique<LoopbackServer>(*this);
      // Only what the responses announce: the connection loop above has no such limits.
      server->set_keep_alive_max_count(1000000);
      server->set_keep_alive_timeout(3600);
      server->set_tcp_nodelay(true);  // no 40 ms wait between the head and the body
      server->set_read_timeout(60, 0);
      server->set_write_timeout(60, 0);
      const size_t threads = options.threads;
      server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
      // Every request, of any method and path, is ours: no pattern routing in httplib.
      server->set_pre_routing_handler(
          [this](const httplib::Request& request, httplib::Response& response) {
            Serve(request, response);
            return httplib::Server::HandlerResponse::Handled;
          });
      if (servers.empty()) {
        const int chosen = server->bind_to_any_port(host);
        if (chosen <= 0) return false;
        port = static_cast<uint16_t>(chosen);
      } else if (!server->bind_to_port(host, port)) {
        bound = false;  // that port is taken on the other host: try another one
      }
      servers.push_back(std::move(server));
      if (!bound) break;
    }
    if (bound) break;
    if (attempt == 19) return false;
  }
  for (auto& server : servers) {
    httplib::Server* raw = server.get();
    threads.emplace_back([raw] { raw->listen_after_bind(); });
    // stop() is a no-op before the accept loop runs, so wait for it.
    while (!raw->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TestServer::State::Stop() {
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    stopping = true;
  }
  wake.notify_all();
  test_socket::Wake(wakeWrite);
  for (auto& server : servers) server->stop();
  for (auto& thread : threads) thread.join();
  threads.clear();
}

TestServer::TestServer() : TestServer(Options{}) {}

TestServer::TestServer(Options options) : m_state(std::make_shared<State>()) {
  m_state->options = options;
  if (!m_state->Start()) throw std::runtime_error("the test server could not listen");
}

TestServer::~TestServer() { Stop(); }

void TestServer::Route(const std::string& path, Reply reply) {
  Route(path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void TestServer::Route(const std::string& path, Handler handler) {
  std::lock_guard lock(m_state->mutex);
  m_state->routes[path] = std::move(handler);
}

void TestServer::RedirectChain(const std::vector<std::string>& paths, const std::string& target,
                               int status) {
  for (size_t i = 0; i < paths.size(); ++i) {
    Route(paths[i], Reply::Redirect(i + 1 < paths.size() ? paths[i + 1] : target, status));
  }
}

uint16_t TestServer::Port() const { return m_state->port; }

std::string TestServer::Url(std::string_view path, std::string_view host) const {
  return "http://" + std::string(host) + ":" + std::to_string(m_state->port) + std::string(path);
}

std::vector<RecordedRequest> TestServer::Requests() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->requests;
}

std::vector<RecordedRequest> TestServer::RequestsFor(std::string_view path) const {
  std::lock_guard lock(m_state->mutex);
  std::vector<RecordedRequest> found;
  for (const auto& request : m_state->requests) {
    if (request.path == path) found.push_back(request);
  }
  return found;
}

size_t TestServer::RequestCount() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->requests.size();
}

void TestServer::ClearRequests() {
  std::lock_guard lock(m_state->mutex);
  m_state->requests.clear();
}

size_t TestServer::Stalled() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->stalled;
}

void TestServer::ReleaseStalls() {
  {
    std::lock_guard lock(m_state->mutex);
    m_state->released = true;
  }
  m_state->wake.notify_all();
}

void TestServer::HoldStalls() {
  std::lock_guard lock(m_state->mutex);
  m_state->released = false;
}

void TestServer::Stop() { m_state->Stop(); }
