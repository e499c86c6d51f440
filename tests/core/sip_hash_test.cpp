// SipHash against published vectors: key 00 01 .. 0f, message 00 01 .. (n-1). The 2-4 values are
// the reference implementation's (n = 15 is the worked example of the paper); the 1-3 values are
// the ones the Rust library's SipHasher13 is tested with. Both come from the one round function,
// so a fault in the rounds, the word loading or the length byte shows in both.
#include "core/sip_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SipVector {
  size_t length;
  uint64_t sip24;
  uint64_t sip13;
};

constexpr SipKey kKey{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};

// The lengths cover an empty text, tails of 1 to 7 bytes, exactly one word, a word and a tail,
// and the longest table entry.
constexpr SipVector kVectors[] = {
    {0, 0x726fdb47dd0e0e31ULL, 0xabac0158050fc4dcULL},
    {1, 0x74f839c593dc67fdULL, 0xc9f49bf37d57ca93ULL},
    {2, 0x0d6c8009d9a94f5aULL, 0x82cb9b024dc7d44dULL},
    {3, 0x85676696d7fb7e2dULL, 0x8bf80ab8e7ddf7fbULL},
    {7, 0xab0200f58b01d137ULL, 0xd3927d989bb11140ULL},
    {8, 0x93f5f5799a932462ULL, 0x369095118d299a8eULL},
    {15, 0xa129ca6149be45e5ULL, 0xd320d86d2a519956ULL},
    {63, 0x958a324ceb064572ULL, 0x9d199062b7bbb3a8ULL},
};

TEST(SipHashTest, MatchesThePublishedVectors) {
  for (const SipVector& v : kVectors) {
    std::string message;
    for (size_t i = 0; i < v.length; ++i) message += static_cast<char>(i);
    EXPECT_EQ(SipHash24(kKey, message), v.sip24) << "2-4, length " << v.length;
    EXPECT_EQ(SipHash13(kKey, message), v.sip13) << "1-3, length " << v.length;
  }
}

TEST(SipHashTest, TheProcessKeyIsDrawnOnceAndIsNotZero) {
  const SipKey& key = ProcessSipKey();
  EXPECT_EQ(&key, &ProcessSipKey());
  EXPECT_FALSE(key.k0 == 0 && key.k1 == 0);
}

}  // namespace
