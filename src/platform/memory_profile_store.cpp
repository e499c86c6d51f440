/*
 * Keeps profile values as text in one map keyed by section and key together, so an integer is
 * written as decimal text and parsed again on each read. The parser is a free function and decides
 * what malformed text yields.
 */
#include <climits>

#include "platform/profile_store.h"

int32_t ParseProfileInt(std::string_view text, int32_t def) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // One sign at most is taken: "--5" stops at the second and gives the default.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return def;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at each digit keeps the next multiplication by ten within int64_t, however long the
    // number.
    if (value > INT64_C(0xFFFFFFFF)) value = INT64_C(0xFFFFFFFF);  // saturate, then wrap below
  }
  if (negative) value = -value;
  // Keeps the low 32 bits: "4294967295" gives -1, and so does any longer positive number, since it
  // was clamped to the same value.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int32_t MemoryProfileStore::GetInt(std::string_view section, std::string_view key, int32_t def) {
  auto it = m_values.find({std::string(section), std::string(key)});
  // Text without leading digits also ends in def, while "12abc" reads as 12.
  return it == m_values.end() ? def : ParseProfileInt(it->second, def);
}

std::string MemoryProfileStore::GetString(std::string_view section, std::string_view key,
                                          std::string_view def) {
  auto it = m_values.find({std::string(section), std::string(key)});
  return it == m_values.end() ? std::string(def) : it->second;
}

void MemoryProfileStore::WriteInt(std::string_view section, std::string_view key, int32_t value) {
  m_values[{std::string(section), std::string(key)}] = std::to_string(value);
}

void MemoryProfileStore::WriteString(std::string_view section, std::string_view key,
                                     std::string_view value) {
  m_values[{std::string(section), std::string(key)}] = std::string(value);
}

bool MemoryProfileStore::Has(std::string_view section, std::string_view key) const {
  return m_values.count({std::string(section), std::string(key)}) != 0;
}

void MemoryProfileStore::SetRaw(std::string_view section, std::string_view key, std::string value) {
  m_values[{std::string(section), std::string(key)}] = std::move(value);
}
