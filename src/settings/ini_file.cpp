#include "settings/ini_file.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/paths.h"
#include "settings/filters.h"

namespace {

// '\n' is not among the blanks because Parse has already split the text there; '\r' is, which
// removes the rest of a CRLF line end.
std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\f\v";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

// Takes off one pair of matching quotes before the length cut, so the quotes do not count towards
// the limit. Parse trims first, so blanks inside the quotes survive. A single quote character
// alone stays as it is.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value.substr(0, IniFile::kMaxValueBytes));
}

std::mutex g_iniPathMutex;
std::string g_iniPath;

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Keys are kept only for the first section of each name; null while outside any section.
  std::map<std::string, std::string>* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      std::string name = AsciiLower(std::string(Trim(
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1))));
      auto [it, inserted] = ini.m_sections.try_emplace(std::move(name));
      current = inserted ? &it->second : nullptr;
      continue;
    }
    size_t equals = line.find('=');
    if (!current || equals == std::string_view::npos) continue;
    std::string key = AsciiLower(std::string(Trim(line.substr(0, equals))));
    if (key.empty()) continue;
    current->try_emplace(std::move(key), Unquote(Trim(line.substr(equals + 1))));
  }
  return ini;
}

bool IniFile::Load(const std::string& path, IniFile& ini, std::string* error) {
  // Emptied before any check, so a missing or unreadable file leaves no entries from an earlier
  // load.
  ini = IniFile();
  std::error_code ec;
  const auto native = ToNativePath(path);
  if (!std::filesystem::exists(native, ec)) return true;
  // Checked before reading: reading a folder through a stream buffer throws.
  const bool folder = std::filesystem::is_directory(native, ec);
  std::ifstream in(native, std::ios::binary);
  std::string text;
  if (in && !folder) {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (folder || !in || in.bad()) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  ini = Parse(text);
  return true;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  auto s = m_sections.find(AsciiLower(std::string(section)));
  if (s == m_sections.end()) return std::nullopt;
  auto k = s->second.find(AsciiLower(std::string(key)));
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view def) const {
  auto value = Find(section, key);
  return value ? *value : std::string(def.substr(0, kMaxValueBytes));
}

int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t def) const {
  auto value = Find(section, key);
  if (!value) return def;
  std::string_view digits = *value;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    // n is at most INT32_MAX before each step, so the multiplication cannot overflow 64 bits. The
    // sign is applied afterwards: "-9999999999" gives -2147483647.
    if (n > INT32_MAX) {  // saturate rather than wrap
      n = INT32_MAX;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -n : n);
}

std::vector<std::string> IniFile::ReadNumberedList(std::string_view section) const {
  std::vector<std::string> items;
  // A gap ends the list: with keys 1, 2 and 4 only the first two values are returned.
  for (int n = 1;; ++n) {
    auto value = Find(section, std::to_string(n));
    if (!value || value->empty()) break;
    items.push_back(std::move(*value));
  }
  return items;
}

std::string GetIniPath() {
  {
    // The lock covers only the override; the disk lookup below runs without it and is repeated on
    // every call.
    std::lock_guard<std::mutex> lock(g_iniPathMutex);
    if (!g_iniPath.empty()) return g_iniPath;
  }
  std::string beside = GetProgramFolder() + kIniFileName;
  if (FileExists(beside)) return beside;
  return GetUserConfigFolder() + kIniFileName;
}

void SetIniPath(std::string path) {
  std::lock_guard<std::mutex> lock(g_iniPathMutex);
  g_iniPath = std::move(path);
}
