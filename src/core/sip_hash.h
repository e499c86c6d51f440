// SipHash, the keyed hash of short texts: with a key the sender does not know, no set of texts
// can be made to collide on purpose. 1-3 rounds for the known-URL set, 2-4 for comparison.
#pragma once

#include <cstdint>
#include <string_view>

struct SipKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

uint64_t SipHash13(const SipKey& key, std::string_view text);
uint64_t SipHash24(const SipKey& key, std::string_view text);

// A key drawn once per process from the system's random source.
const SipKey& ProcessSipKey();
