// URLs that all have one and the same std::hash<std::string_view> value with libstdc++ (its
// 64-bit _Hash_bytes, a Murmur variant with a fixed seed): the input a hostile page would offer
// to a table keyed by that hash. Each URL is a fixed prefix, an 8-byte serial block and an 8-byte
// block solved so that the hash state after it is the same for every serial. The callers check
// the result against std::hash, so a library that hashes otherwise shows at once.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace support {

namespace colliding_detail {

constexpr uint64_t kMul = 0xc6a4a7935bd1e995ULL;
constexpr uint64_t kSeed = 0xc70f6907ULL;

constexpr uint64_t Inverse(uint64_t odd) {
  uint64_t x = odd;  // right in 3 bits; each step doubles that
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}
constexpr uint64_t kMulInverse = Inverse(kMul);
constexpr uint64_t ShiftMix(uint64_t v) { return v ^ (v >> 47); }  // its own inverse
inline uint64_t Load(const char* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint64_t Block(uint64_t k) { return ShiftMix(k * kMul) * kMul; }
inline uint64_t UnBlock(uint64_t d) { return ShiftMix(d * kMulInverse) * kMulInverse; }

}  // namespace colliding_detail

// count URLs of 40 bytes: "http://flood.example/p/" padded to 24 bytes, 8 bytes of serial,
// 8 solved bytes. The solved bytes hold no '.', '/', '?', '#', '%', '@' or NUL, so every URL is a
// page candidate (its last segment has no extension) with nothing that parsing would cut.
inline std::vector<std::string> CollidingUrls(size_t count) {
  using namespace colliding_detail;
  std::string prefix = "http://flood.example/p/";
  prefix.resize(24, 'x');
  const size_t length = prefix.size() + 16;
  uint64_t state = kSeed ^ (length * kMul);
  for (size_t at = 0; at < prefix.size(); at += 8)
    state = (state ^ Block(Load(&prefix[at]))) * kMul;
  const uint64_t target = 0x5eed5eed5eed5eedULL;  // the state after the solved block, for all
  std::vector<std::string> urls;
  urls.reserve(count);
  std::string url = prefix + std::string(16, 'a');
  for (uint64_t serial = 0; urls.size() < count; ++serial) {
    // The serial in base 32 over letters and digits: 8 bytes of plain URL text.
    for (int i = 0; i < 8; ++i)
      url[24 + i] = "abcdefghijklmnopqrstuvwxyz012345"[(serial >> (5 * i)) & 31];
    const uint64_t afterSerial = (state ^ Block(Load(&url[24]))) * kMul;
    const uint64_t solved = UnBlock((target * kMulInverse) ^ afterSerial);
    std::memcpy(&url[32], &solved, 8);
    bool plain = true;
    for (int i = 32; i < 40; ++i) {
      const char c = url[i];
      if (c == '.' || c == '/' || c == '?' || c == '#' || c == '%' || c == '@' || c == '\0') {
        plain = false;
      }
    }
    if (plain) urls.push_back(url);
  }
  return urls;
}

}  // namespace support
