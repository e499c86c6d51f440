/*
 * Hashes a text under a 128-bit key, and supplies one such key per process. Both public hashes run
 * the same template with different round counts: the key seeds four state words, the text is mixed
 * in eight bytes at a time, and a final word and extra rounds finish it. Nothing is shared between
 * calls except the process key.
 */
#include "core/sip_hash.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <random>

namespace {

// b must stay within 1 to 63, since a shift by 64 is undefined.
constexpr uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  uint64_t v0, v1, v2, v3;

  void Round() {
    v0 += v1;
    v1 = Rotl(v1, 13);
    v1 ^= v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl(v1, 17);
    v1 ^= v2;
    v2 = Rotl(v2, 32);
  }
};

// Little-endian words whatever the machine's order.
uint64_t LoadWord(const unsigned char* p, size_t n) {
  uint64_t word = 0;
  for (size_t i = 0; i < n; ++i) word |= static_cast<uint64_t>(p[i]) << (8 * i);
  return word;
}

template <int CRounds, int DRounds>
uint64_t SipHash(const SipKey& key, std::string_view text) {
  SipState s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
             key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  // Rounds down to whole words: 11 bytes give 8, leaving 3 for the last word, whose top byte is
  // thus free for the length.
  const size_t whole = text.size() & ~size_t{7};
  for (size_t at = 0; at < whole; at += 8) {
    uint64_t m = 0;
    // Copied rather than cast, as the text may start at an unaligned address.
    std::memcpy(&m, p + at, 8);
    if constexpr (std::endian::native == std::endian::big) m = LoadWord(p + at, 8);
    s.v3 ^= m;
    for (int r = 0; r < CRounds; ++r) s.Round();
    s.v0 ^= m;
  }
  // The last word: the remaining bytes, and the length's low byte on top.
  const uint64_t last =
      LoadWord(p + whole, text.size() - whole) | (static_cast<uint64_t>(text.size()) << 56);
  // Runs for an empty text too, whose last word is zero.
  s.v3 ^= last;
  for (int r = 0; r < CRounds; ++r) s.Round();
  s.v0 ^= last;
  s.v2 ^= 0xff;
  for (int r = 0; r < DRounds; ++r) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

SipKey DrawKey() {
  SipKey key;
  try {
    std::random_device device;
    key.k0 = (static_cast<uint64_t>(device()) << 32) ^ device();
    key.k1 = (static_cast<uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    // No random source: the clock and an address still differ from run to run, which beats a
    // key every copy of the program shares.
    const auto now =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    key.k0 = now ^ reinterpret_cast<uintptr_t>(&key);
    key.k1 = Rotl(now, 29) ^
             static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
  return key;
}

}  // namespace

uint64_t SipHash13(const SipKey& key, std::string_view text) { return SipHash<1, 3>(key, text); }

uint64_t SipHash24(const SipKey& key, std::string_view text) { return SipHash<2, 4>(key, text); }

const SipKey& ProcessSipKey() {
  // Initialised once even when threads race here; hashes under this key cannot be compared across
  // runs.
  static const SipKey key = DrawKey();
  return key;
}
