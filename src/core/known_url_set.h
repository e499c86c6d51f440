// The set of every URL a session has queued. It only grows, so the texts are packed one after
// another in large blocks and an open-addressing table of (hash, text) finds them: an entry
// costs its text and about 30 bytes, where a set of separately allocated strings costs over 100.
// The hash is keyed per process, so a page cannot offer links made to share one probe run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/sip_hash.h"

class KnownUrlSet {
 public:
  KnownUrlSet() = default;
  KnownUrlSet(const KnownUrlSet&) = delete;
  KnownUrlSet& operator=(const KnownUrlSet&) = delete;

  bool Contains(std::string_view url) const;
  // False (and nothing stored) when the URL is already in the set.
  bool Insert(std::string_view url);
  size_t Size() const { return m_nSize; }
  // How far the farthest text sits from the slot its hash names: the longest walk a lookup can
  // take. Goes over the whole table; for tests and benchmarks.
  size_t LongestProbe() const;

 private:
  struct Slot {
    const char* text = nullptr;  // a 4-byte length, then the bytes; nullptr: the slot is free
    uint64_t hash = 0;
  };

  uint64_t Hash(std::string_view url) const;
  static std::string_view TextOf(const char* stored);
  // The slot that holds url, or the free slot where it belongs. The table is never full.
  size_t Find(std::string_view url, uint64_t hash) const;
  const char* Store(std::string_view url);
  void Grow();

  SipKey m_key = ProcessSipKey();
  std::vector<Slot> m_slots;  // a power of two in size, or empty
  size_t m_nSize = 0;
  std::vector<std::unique_ptr<char[]>> m_blocks;
  char* m_pFree = nullptr;  // the unused tail of the last block
  size_t m_nFree = 0;
};
