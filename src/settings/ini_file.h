// Reader of the hand-kept Netgarner.ini with the rules of the Windows private-profile reader,
// and the one place that knows where that file is. Never writes, never caches between loads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
 public:
  // At most this many bytes of a value are kept.
  static constexpr size_t kMaxValueBytes = 198;

  // A missing file loads as an empty one (true); a file that exists but cannot be read gives
  // false and fills error.
  [[nodiscard]] static bool Load(const std::string& path, IniFile& ini,
                                 std::string* error = nullptr);
  static IniFile Parse(std::string_view text);

  // Section and key names compare without regard to ASCII case; the first of duplicate keys
  // and the first of duplicate sections win.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key, std::string_view def) const;
  // The value's leading digits ('abc' or an empty value give 0); def when the key is missing.
  int32_t GetInt(std::string_view section, std::string_view key, int32_t def) const;
  // Keys "1", "2", ... until the first missing or empty value.
  std::vector<std::string> ReadNumberedList(std::string_view section) const;

 private:
  // lower-cased section -> lower-cased key -> value
  std::map<std::string, std::map<std::string, std::string>> m_sections;
};

inline constexpr const char* kIniFileName = "Netgarner.ini";

// The ini path in use: the one a front end set with SetIniPath, else Netgarner.ini in the
// program's folder when it exists there, else Netgarner.ini in the per-user config folder.
std::string GetIniPath();
// Set once at start-up (the command line's --ini); an empty path restores the default search.
void SetIniPath(std::string path);
