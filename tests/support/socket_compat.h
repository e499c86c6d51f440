// The few socket calls the test servers make, on POSIX sockets and on Winsock: sockets are held
// as int on both (Winsock handles fit), a connected loopback pair stands in for the wake-up pipe
// on Windows, and a send never blocks.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>

namespace test_socket {

#ifdef _WIN32
inline constexpr int kShutWrite = SD_SEND;
inline constexpr int kShutBoth = SD_BOTH;

// Widens the int back to a SOCKET; -1 turns into INVALID_SOCKET again, so the failure value
// survives the round trip.
inline SOCKET Handle(int fd) { return static_cast<SOCKET>(fd); }
inline void Close(int fd) { ::closesocket(Handle(fd)); }
inline int Poll(pollfd* fds, unsigned count, int timeoutMs) {
  return ::WSAPoll(fds, count, timeoutMs);
}
// Interrupted or not ready: worth another try.
inline bool WouldBlock() {
  // Winsock keeps its error here, not in errno; ask right after the failed call, before another
  // one replaces it.
  const int error = ::WSAGetLastError();
  return error == WSAEWOULDBLOCK || error == WSAEINTR;
}
inline bool Interrupted() { return ::WSAGetLastError() == WSAEINTR; }
inline void SetNonBlocking(int fd) {
  u_long on = 1;
  ::ioctlsocket(Handle(fd), FIONBIO, &on);
}
inline int NewSocket(bool nonBlocking) {
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return -1;
  if (nonBlocking) SetNonBlocking(static_cast<int>(s));
  return static_cast<int>(s);
}
inline int Accept(int listener) {
  const SOCKET s = ::accept(Handle(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
// Winsock has no per-call flag for this, so the socket itself becomes non-blocking and stays so: a
// later Receive with no data waiting fails with WouldBlock() true instead of waiting.
inline ptrdiff_t Send(int fd, const char* data, size_t size) {
  SetNonBlocking(fd);
  return ::send(Handle(fd), data, static_cast<int>(size), 0);
}
inline ptrdiff_t Receive(int fd, char* data, size_t size) {
  return ::recv(Handle(fd), data, static_cast<int>(size), 0);
}
// ends[0] reads, ends[1] writes: a connected pair on loopback, since WSAPoll takes no pipes.
inline bool WakePair(int ends[2]) {
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at 0, so bind picks a free one; getsockname then writes it into address,
  // which connect uses below.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  SOCKET writer = INVALID_SOCKET;
  SOCKET reader = INVALID_SOCKET;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(listener, 1) == 0 &&
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    writer = ::socket(AF_INET, SOCK_STREAM, 0);
    // Connecting before accepting works on one thread because the listener's queue completes the
    // connection.
    if (writer != INVALID_SOCKET &&
        ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      reader = ::accept(listener, nullptr, nullptr);
    }
  }
  ::closesocket(listener);
  // The reader is valid only when every step before it worked, so this one test covers them all;
  // the writer may still be open after a failed connect or accept.
  if (reader == INVALID_SOCKET) {
    if (writer != INVALID_SOCKET) ::closesocket(writer);
    return false;
  }
  ends[0] = static_cast<int>(reader);
  ends[1] = static_cast<int>(writer);
  return true;
}
// The byte's value carries nothing. As long as it stays unread, every poll on the read end reports
// POLLIN, so one call ends any number of waits.
inline void Wake(int writeEnd) {
  const char byte = 0;
  ::send(Handle(writeEnd), &byte, 1, 0);
}
#else
inline constexpr int kShutWrite = SHUT_WR;
inline constexpr int kShutBoth = SHUT_RDWR;

inline int Handle(int fd) { return fd; }
inline void Close(int fd) { ::close(fd); }
inline int Poll(pollfd* fds, unsigned count, int timeoutMs) {
  return ::poll(fds, count, timeoutMs);
}
inline bool WouldBlock() { return errno == EAGAIN || errno == EINTR; }
inline bool Interrupted() { return errno == EINTR; }
inline int NewSocket(bool nonBlocking) {
  // Close-on-exec is set as the socket is made, so a child process started meanwhile by another
  // thread cannot inherit it and keep the port in use.
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}
inline int Accept(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
inline ptrdiff_t Send(int fd, const char* data, size_t size) {
  // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE and end the process.
  // MSG_DONTWAIT covers this call only: a full buffer gives -1 with WouldBlock() true, and a
  // nearly full one may take fewer bytes than size.
  return ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}
inline ptrdiff_t Receive(int fd, char* data, size_t size) { return ::recv(fd, data, size, 0); }
// A pipe's ends come in the same order as the Winsock pair: 0 reads, 1 writes.
inline bool WakePair(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0; }
inline void Wake(int writeEnd) {
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
}
#endif

}  // namespace test_socket
