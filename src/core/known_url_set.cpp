#include "core/known_url_set.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kFirstSlots = 64;
constexpr size_t kLengthBytes = sizeof(uint32_t);

}  // namespace

// Linear probing needs the low bits of the hash to be beyond a sender's reach: with an unkeyed
// hash, a page of links that agree in those bits makes every insertion walk all earlier ones.
uint64_t KnownUrlSet::Hash(std::string_view url) const { return SipHash13(m_key, url); }

std::string_view KnownUrlSet::TextOf(const char* stored) {
  uint32_t length = 0;
  std::memcpy(&length, stored, kLengthBytes);
  return std::string_view(stored + kLengthBytes, length);
}

size_t KnownUrlSet::Find(std::string_view url, uint64_t hash) const {
  const size_t mask = m_slots.size() - 1;
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (!slot.text || (slot.hash == hash && TextOf(slot.text) == url)) return i;
  }
}

bool KnownUrlSet::Contains(std::string_view url) const {
  if (m_slots.empty()) return false;
  return m_slots[Find(url, Hash(url))].text != nullptr;
}

bool KnownUrlSet::Insert(std::string_view url) {
  // At most three quarters full, so that a miss ends after a few probes.
  if ((m_nSize + 1) * 4 > m_slots.size() * 3) Grow();
  const uint64_t hash = Hash(url);
  Slot& slot = m_slots[Find(url, hash)];
  if (slot.text) return false;
  slot.text = Store(url);
  slot.hash = hash;
  ++m_nSize;
  return true;
}

size_t KnownUrlSet::LongestProbe() const {
  const size_t mask = m_slots.size() - 1;
  size_t longest = 0;
  for (size_t i = 0; i < m_slots.size(); ++i) {
    if (!m_slots[i].text) continue;
    longest = std::max(longest, (i - static_cast<size_t>(m_slots[i].hash)) & mask);
  }
  return longest;
}

const char* KnownUrlSet::Store(std::string_view url) {
  // A URL cannot be 4 GB long here: the queue holds std::string texts read from pages of at
  // most the body limit, far below that.
  const size_t need = kLengthBytes + url.size();
  char* at = nullptr;
  if (need > kBlockBytes / 4) {
    // A long text gets a block of its own, so that the open block's tail is not wasted.
    m_blocks.push_back(std::make_unique_for_overwrite<char[]>(need));
    at = m_blocks.back().get();
  } else {
    if (need > m_nFree) {
      m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
      m_pFree = m_blocks.back().get();
      m_nFree = kBlockBytes;
    }
    at = m_pFree;
    m_pFree += need;
    m_nFree -= need;
  }
  const auto length = static_cast<uint32_t>(url.size());
  std::memcpy(at, &length, kLengthBytes);
  if (!url.empty()) std::memcpy(at + kLengthBytes, url.data(), url.size());
  return at;
}

void KnownUrlSet::Grow() {
  std::vector<Slot> old = std::move(m_slots);
  m_slots.assign(old.empty() ? kFirstSlots : old.size() * 2, Slot{});
  const size_t mask = m_slots.size() - 1;
  for (const Slot& slot : old) {
    if (!slot.text) continue;
    size_t i = static_cast<size_t>(slot.hash) & mask;
    while (m_slots[i].text) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
}
