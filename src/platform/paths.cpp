#include "platform/paths.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <unistd.h>
#endif

namespace {
constexpr char kSep = std::filesystem::path::preferred_separator;

std::string WithSeparator(std::string s) {
  if (s.empty() || (s.back() != '/' && s.back() != '\\')) s += kSep;
  return s;
}

#ifdef _WIN32
// The C runtime's getenv gives the ANSI code page; names are UTF-8 inside.
std::string Environment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? PathToUtf8(std::filesystem::path(value)) : std::string();
}
#else
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
#endif
}  // namespace

std::string GetProgramFolder() {
  std::error_code ec;
#ifdef _WIN32
  // Paths may be longer than MAX_PATH: the buffer grows until the whole name fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return WithSeparator(PathToUtf8(std::filesystem::current_path(ec)));
    if (n < buffer.size()) {
      std::string exe = PathToUtf8(std::filesystem::path(std::wstring(buffer.data(), n)));
      // Cut after the last '\' when it stands past a drive root's first characters.
      const size_t last = exe.find_last_of('\\');
      if (last != std::string::npos && last > 1) exe.resize(last + 1);
      return WithSeparator(std::move(exe));
    }
    buffer.resize(buffer.size() * 2);
  }
#else
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return WithSeparator(PathToUtf8(std::filesystem::current_path(ec)));
  return WithSeparator(PathToUtf8(exe.parent_path()));
#endif
}

std::string GetHomeFolder() {
#ifdef _WIN32
  const std::string home = Environment(L"USERPROFILE");
#else
  const std::string home = Environment("HOME");
#endif
  if (!home.empty()) return WithSeparator(home);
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
  const std::string base = Environment(L"APPDATA");
  std::string root = !base.empty() ? WithSeparator(base) : GetHomeFolder();
#else
  const std::string xdg = Environment("XDG_CONFIG_HOME");
  std::string root =
      (!xdg.empty() && xdg[0] == '/') ? WithSeparator(xdg) : GetHomeFolder() + ".config/";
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
