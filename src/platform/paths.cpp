#include "platform/paths.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {
constexpr char kSep = std::filesystem::path::preferred_separator;

std::string WithSeparator(std::string s) {
  if (s.empty() || (s.back() != '/' && s.back() != '\\')) s += kSep;
  return s;
}
}  // namespace

std::string GetProgramFolder() {
  std::error_code ec;
#ifdef _WIN32
  std::filesystem::path exe;  // filled by the Windows build through GetModuleFileNameW
#else
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
  if (ec || exe.empty()) return WithSeparator(PathToUtf8(std::filesystem::current_path(ec)));
  return WithSeparator(PathToUtf8(exe.parent_path()));
}

std::string GetHomeFolder() {
#ifdef _WIN32
  const char* home = std::getenv("USERPROFILE");
#else
  const char* home = std::getenv("HOME");
#endif
  if (home && *home) return WithSeparator(home);
  std::error_code ec;
  return WithSeparator(PathToUtf8(std::filesystem::current_path(ec)));
}

#ifndef _WIN32
namespace {

// The desktop's download folder as `xdg-user-dir DOWNLOAD` tells it; empty when the tool is
// missing or names no folder of its own (it falls back to the home folder itself).
std::string AskXdgDownloadFolder(const std::string& home) {
  std::FILE* pipe = popen("xdg-user-dir DOWNLOAD 2>/dev/null", "r");
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.empty() || out[0] != '/' || WithSeparator(out) == home) return {};
  return out;
}

}  // namespace
#endif

std::string GetDefaultDownloadFolder() {
#ifdef _WIN32
  return "C:\\Download";
#else
  // Asked once per home folder: every new settings record starts with this value.
  static std::mutex mutex;
  static std::map<std::string, std::string> known;
  const std::string home = GetHomeFolder();
  std::lock_guard<std::mutex> lock(mutex);
  auto it = known.find(home);
  if (it == known.end()) {
    std::string folder = AskXdgDownloadFolder(home);
    if (folder.empty()) folder = home + "Downloads";
    it = known.emplace(home, std::move(folder)).first;
  }
  return it->second;
#endif
}

std::string GetUserConfigFolder() {
#ifdef _WIN32
  const char* base = std::getenv("APPDATA");
  std::string root = base && *base ? WithSeparator(base) : GetHomeFolder();
#else
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string root = (xdg && *xdg == '/') ? WithSeparator(xdg) : GetHomeFolder() + ".config/";
#endif
  return root + "Netgarner" + kSep;
}

std::filesystem::path ToNativePath(const std::string& path) {
  std::string native = path;
  for (char& c : native) {
    if (c == '\\' || c == '/') c = kSep;
  }
  return Utf8ToPath(native);
}

std::FILE* OpenFileForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

std::filesystem::path Utf8ToPath(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
