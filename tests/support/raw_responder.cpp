#include "support/raw_responder.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "support/socket_compat.h"

namespace {

// A listening socket on 127.0.0.1 with a free port.
int Listen(int backlog, uint16_t& port) {
  const int fd = test_socket::NewSocket(false);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  socklen_t length = sizeof address;
  const auto s = test_socket::Handle(fd);
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s, backlog) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    test_socket::Close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

RawStep RawStep::Send(std::string bytes) { return RawStep{Kind::Send, std::move(bytes)}; }
RawStep RawStep::Trickle(std::string bytes, size_t piece, std::chrono::milliseconds interval) {
  return RawStep{Kind::Send, std::move(bytes), piece, 1, interval};
}
RawStep RawStep::Repeat(std::string bytes, size_t times, std::chrono::milliseconds interval) {
  return RawStep{Kind::Send, std::move(bytes), 0, times, interval};
}
RawStep RawStep::Close() { return RawStep{Kind::Close, {}}; }
RawStep RawStep::Reset() { return RawStep{Kind::Reset, {}}; }
RawStep RawStep::Hold() { return RawStep{Kind::Hold, {}}; }

struct RawResponder::State {
  bool readRequest = true;
  int listener = -1;
  int wakeRead = -1;  // a pipe that ends every poll when the responder stops
  int wakeWrite = -1;
  uint16_t port = 0;
  std::thread acceptor;

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::vector<RawStep> script;
  std::deque<std::vector<RawStep>> nextScripts;  // taken in turn before script
  std::vector<std::string> requests;
  std::vector<std::thread> workers;
  std::set<int> open;  // connection sockets, ours until the worker closes them under the lock
  size_t connections = 0;
  size_t held = 0;
  bool released = false;
  bool stopping = false;

  bool Stopping() const {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Waits for the time; false when the responder stops meanwhile.
  bool Pause(std::chrono::milliseconds time) const {
    pollfd wake{test_socket::Handle(wakeRead), POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      const int ready = test_socket::Poll(&wake, 1, static_cast<int>(left.count()));
      if (ready < 0 && test_socket::Interrupted()) continue;
      if (ready != 0) return false;
    }
  }

  // Waits until fd is ready for events; false when the responder stops or the socket fails.
  bool Await(int fd, short events) const {
    pollfd fds[2] = {{test_socket::Handle(fd), events, 0},
                     {test_socket::Handle(wakeRead), POLLIN, 0}};
    for (;;) {
      const int ready = test_socket::Poll(fds, 2, -1);
      if (ready < 0 && test_socket::Interrupted()) continue;
      if (ready < 0 || (fds[1].revents & POLLIN)) return false;
      return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
  }

  void Accept() {
    for (;;) {
      if (!Await(listener, POLLIN)) return;
      const int fd = test_socket::Accept(listener);
      if (fd < 0) continue;
      std::lock_guard lock(mutex);
      if (stopping) {
        test_socket::Close(fd);
        return;
      }
      ++connections;
      open.insert(fd);
      if (!nextScripts.empty()) {
        script = std::move(nextScripts.front());
        nextScripts.pop_front();
      }
      workers.emplace_back([this, fd, steps = script] { Serve(fd, steps); });
    }
  }

  void Serve(int fd, const std::vector<RawStep>& steps) {
    bool reset = false;
    if (readRequest) {
      std::string head;
      char block[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1u << 20)) {
        if (!Await(fd, POLLIN)) break;
        const ptrdiff_t n = test_socket::Receive(fd, block, sizeof block);
        if (n <= 0) break;
        head.append(block, static_cast<size_t>(n));
      }
      const size_t end = head.find("\r\n\r\n");
      std::lock_guard lock(mutex);
      requests.push_back(end == std::string::npos ? head : head.substr(0, end + 4));
    }
    for (const RawStep& step : steps) {
      if (Stopping()) break;
      if (step.kind == RawStep::Kind::Send) {
        std::string bytes = step.bytes;
        const std::string portText = std::to_string(port);
        for (size_t at = bytes.find("{{port}}"); at != std::string::npos;
             at = bytes.find("{{port}}", at + portText.size())) {
          bytes.replace(at, 8, portText);
        }
        if (!SendPaced(fd, step, bytes)) break;
      } else if (step.kind == RawStep::Kind::Hold) {
        std::unique_lock lock(mutex);
        ++held;
        wake.wait(lock, [&] { return released || stopping; });
        --held;
      } else {
        reset = step.kind == RawStep::Kind::Reset;
        break;
      }
    }
    std::lock_guard lock(mutex);
    if (reset) {
      const linger abortive{1, 0};
      ::setsockopt(test_socket::Handle(fd), SOL_SOCKET, SO_LINGER,
                   reinterpret_cast<const char*>(&abortive), sizeof abortive);
    } else {
      ::shutdown(test_socket::Handle(fd), test_socket::kShutWrite);
    }
    open.erase(fd);
    test_socket::Close(fd);
  }

  // The step's bytes, its times over, in its pieces, its interval apart.
  bool SendPaced(int fd, const RawStep& step, std::string_view bytes) const {
    const size_t piece = step.piece == 0 ? std::max<size_t>(bytes.size(), 1) : step.piece;
    bool first = true;
    for (size_t time = 0; time < step.times; ++time) {
      for (size_t at = 0; at < bytes.size(); at += piece) {
        if (!first && !Pause(step.interval)) return false;
        first = false;
        if (!SendAll(fd, bytes.substr(at, piece))) return false;
      }
    }
    return true;
  }

  bool SendAll(int fd, std::string_view bytes) const {
    while (!bytes.empty()) {
      if (!Await(fd, POLLOUT)) return false;
      const ptrdiff_t n = test_socket::Send(fd, bytes.data(), bytes.size());
      if (n < 0 && test_socket::WouldBlock()) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  void Stop() {
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      stopping = true;
      for (const int fd : open) ::shutdown(test_socket::Handle(fd), test_socket::kShutBoth);
    }
    wake.notify_all();
    test_socket::Wake(wakeWrite);
    if (acceptor.joinable()) acceptor.join();
    std::vector<std::thread> finishing;
    {
      std::lock_guard lock(mutex);
      finishing.swap(workers);
    }
    for (auto& worker : finishing) worker.join();
    test_socket::Close(listener);
    test_socket::Close(wakeRead);
    test_socket::Close(wakeWrite);
  }
};

RawResponder::RawResponder(std::vector<RawStep> script, bool readRequest)
    : m_state(std::make_shared<State>()) {
  State& state = *m_state;
  state.script = std::move(script);
  state.readRequest = readRequest;
  state.listener = Listen(64, state.port);
  if (!readRequest && state.listener >= 0) {
    // A small receive buffer and a small segment size (both inherited by accepted sockets; the
    // segment size also sizes the sender's initial buffer) make a peer that never reads block a
    // sender after some ten kilobytes, instead of the megabytes loopback buffers take.
    const int size = 4096;
    ::setsockopt(test_socket::Handle(state.listener), SOL_SOCKET, SO_RCVBUF,
                 reinterpret_cast<const char*>(&size), sizeof size);
#ifdef TCP_MAXSEG
    const int segment = 536;
    ::setsockopt(state.listener, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
#endif
  }
  int pipeEnds[2];
  if (state.listener < 0 || !test_socket::WakePair(pipeEnds)) {
    throw std::runtime_error("the raw responder could not listen");
  }
  state.wakeRead = pipeEnds[0];
  state.wakeWrite = pipeEnds[1];
  state.acceptor = std::thread([&state] { state.Accept(); });
}

RawResponder::~RawResponder() { Stop(); }

void RawResponder::SetScript(std::vector<RawStep> script) {
  std::lock_guard lock(m_state->mutex);
  m_state->nextScripts.clear();
  m_state->script = std::move(script);
}

void RawResponder::SetScripts(std::vector<std::vector<RawStep>> scripts) {
  std::lock_guard lock(m_state->mutex);
  m_state->nextScripts.assign(std::make_move_iterator(scripts.begin()),
                              std::make_move_iterator(scripts.end()));
}

uint16_t RawResponder::Port() const { return m_state->port; }

std::string RawResponder::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(m_state->port) + std::string(path);
}

std::vector<std::string> RawResponder::Requests() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->requests;
}

size_t RawResponder::Connections() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->connections;
}

size_t RawResponder::Held() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->held;
}

void RawResponder::Release() {
  {
    std::lock_guard lock(m_state->mutex);
    // Set under the lock so that a worker between testing the condition and falling asleep cannot
    // miss the notification.
    m_state->released = true;
  }
  m_state->wake.notify_all();
}

void RawResponder::Stop() { m_state->Stop(); }

UnansweredPort::UnansweredPort() {
  // Linux keeps backlog + 1 connections queued; once they are there, further handshakes get no
  // answer at all and the client's connect waits.
  m_listener = Listen(0, m_port);
  if (m_listener < 0) throw std::runtime_error("no listening socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(m_port);
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  for (int i = 0; i < 3; ++i) {
    const int fd = test_socket::NewSocket(true);
    if (fd < 0) continue;
    ::connect(test_socket::Handle(fd), reinterpret_cast<sockaddr*>(&address), sizeof address);
    m_fillers.push_back(fd);
  }
}

UnansweredPort::~UnansweredPort() {
  for (const int fd : m_fillers) test_socket::Close(fd);
  test_socket::Close(m_listener);
}

std::string UnansweredPort::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}
