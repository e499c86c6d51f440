#include "platform/paths.h"

#include <cstdlib>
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

std::string GetDefaultDownloadFolder() {
#ifdef _WIN32
  return "C:\\Download";
#else
  return GetHomeFolder() + "Download";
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
