// Serving bodies that break off and their rests, byte-exact, for the tests of kept partial bodies:
// the answers a raw responder plays, bodies whose every part is told apart from any other, and
// the hidden files a folder holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_write.h"
#include "support/raw_responder.h"

namespace fetch_test {

inline constexpr size_t kMiB = size_t{1} << 20;

class PartialServing {
 public:
  // Bytes of a plausible image that never repeat in step: a part put at another offset shows.
  static std::string Movie(size_t size, uint32_t seed) {
    std::string bytes = "\xFF\xD8\xFF\xE0";
    bytes.resize(size);
    uint32_t x = seed;
    for (size_t i = 4; i < size; ++i) {
      x = x * 1664525u + 1013904223u;
      bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
  }

  // A 200 answer announcing the whole body, of which only sent bytes come before the close.
  static std::vector<RawStep> BrokenAnswer(const std::string& body, size_t sent,
                                           const std::string& headers) {
    return {RawStep::Send(Head200(body.size(), headers) + body.substr(0, sent)), RawStep::Close()};
  }
  static std::vector<RawStep> WholeAnswer(const std::string& body, const std::string& headers) {
    return {RawStep::Send(Head200(body.size(), headers) + body)};
  }
  // The 206 answer with the body from from on; without announced, it ends with the connection.
  static std::vector<RawStep> RestAnswer(const std::string& body, size_t from,
                                         const std::string& headers, bool announced = true) {
    std::string head = "HTTP/1.1 206 Partial Content\r\n";
    if (announced) head += "Content-Length: " + std::to_string(body.size() - from) + "\r\n";
    head += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) +
            "/" + std::to_string(body.size()) + "\r\n";
    return {RawStep::Send(head + headers + "\r\n" + body.substr(from)), RawStep::Close()};
  }

  // The names of the kept partial bodies' files in folder.
  static std::vector<std::string> PartialFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (IsPartialFileName(name)) names.push_back(name);
    }
    return names;
  }

 private:
  static std::string Head200(size_t length, const std::string& headers) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n" + headers +
           "\r\n";
  }
};

}  // namespace fetch_test
