// A scripted raw-socket responder on 127.0.0.1 for byte-exact faults that a real server library
// will not produce: a reset after N bytes, a broken chunked encoding, a head without an end, a
// peer that never reads, and the hostile kind that costs a client time: a body trickled a byte
// at a time, a head that never ends, interim answers without end, lengths that cannot be trusted.
//
//   RawResponder raw({RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcde"),
//                     RawStep::Reset()});
//   ... fetch raw.Url("/x") ...
//
// Every connection reads the request head (up to the empty line; unless readRequest is false),
// records it, then runs the script; after the last step the connection is closed. One request per
// connection. Stopping (or destroying) the responder ends held steps and open connections.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct RawStep {
  enum class Kind { Send, Close, Reset, Hold };
  Kind kind = Kind::Send;
  std::string bytes;
  size_t piece = 0;                       // Send: bytes per write, 0 for all at once
  size_t times = 1;                       // Send: how often the bytes go out
  std::chrono::milliseconds interval{0};  // Send: the pause before each write but the first

  // Writes the bytes as they are ("{{port}}" becomes the responder's port).
  static RawStep Send(std::string bytes);
  // Writes the bytes piece bytes at a time, interval apart: a server that trickles.
  static RawStep Trickle(std::string bytes, size_t piece, std::chrono::milliseconds interval);
  // Writes the bytes times times over, interval apart: a header line or an interim answer that
  // keeps coming. The step ends early when the client has gone.
  static RawStep Repeat(std::string bytes, size_t times, std::chrono::milliseconds interval);
  // Orderly close (FIN); the script ends.
  static RawStep Close();
  // Abortive close: the peer sees a connection reset (RST); the script ends.
  static RawStep Reset();
  // Waits until Release() or Stop().
  static RawStep Hold();
};

class RawResponder {
 public:
  // With readRequest false nothing is ever read from a connection: a client with a large request
  // blocks in sending.
  explicit RawResponder(std::vector<RawStep> script = {}, bool readRequest = true);
  ~RawResponder();
  RawResponder(const RawResponder&) = delete;
  RawResponder& operator=(const RawResponder&) = delete;

  // The script for connections accepted from now on.
  void SetScript(std::vector<RawStep> script);
  // One script per connection accepted from now on, in turn; the last one stays for the rest.
  void SetScripts(std::vector<std::vector<RawStep>> scripts);

  uint16_t Port() const;
  std::string Url(std::string_view path = "/") const;

  // The request heads received so far, each as sent up to and including the empty line.
  std::vector<std::string> Requests() const;
  size_t Connections() const;

  // Connections waiting at a Hold step right now; Release lets them, and later ones, go on.
  size_t Held() const;
  void Release();

  void Stop();

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

// A port on 127.0.0.1 that takes no connection: its listener's queue is full and never served, so
// a connect attempt waits (the connect time-out's test). Closed when the object goes.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;

  uint16_t Port() const { return m_port; }
  std::string Url(std::string_view path = "/") const;

 private:
  int m_listener = -1;
  std::vector<int> m_fillers;
  uint16_t m_port = 0;
};
