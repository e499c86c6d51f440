/*
 * Finds the program, home, download and configuration folders from the system, environment
 * variables and an external tool, and converts between UTF-8 text and native paths. The program,
 * home and configuration folders end in a separator, so a name can be appended directly; the
 * download folder is not given one. ReadFileBytes passes its path through ToNativePath and then
 * OpenFileForReading. The state kept between calls is the cache of download folders outside
 * Windows.
 */
#include "platform/paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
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
    // A name that does not fit is cut and the buffer's size returned, so only a smaller n is a
    // whole name; otherwise the loop doubles the buffer and asks again.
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
  // The current folder stands in when the link cannot be read.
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
  // The shell's own failure to find the tool also shows as a non-zero status, so a missing tool
  // ends here too.
  if (pclose(pipe) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // home already ends in a separator, so out gets one before the comparison: "/home/u" then equals
  // "/home/u/".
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
  // Held while the tool runs, so threads asking at the same time start it once per home folder;
  // the result is copied out before the lock is released.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = known.find(home);
  if (it == known.end()) {
    std::string folder = AskXdgDownloadFolder(home);
    // The fallback is cached like a real answer, so a failed lookup is not repeated while the
    // process runs.
    if (folder.empty()) folder = home + "Downloads";
    it = known.emplace(home, std::move(folder)).first;
  }
  return it->second;
#endif
}

std::string GetUserConfigFolder() {
#ifdef _WIN32
  const std::string base = Environment(L"APPDATA");
  std::string root = !base.empty() ? WithSeparator(base) : GetHomeFolder();
#else
  const std::string xdg = Environment("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
  std::string root =
      (!xdg.empty() && xdg[0] == '/') ? WithSeparator(xdg) : GetHomeFolder() + ".config/";
#endif
  return root + "Netgarner" + kSep;
}

std::filesystem::path ToNativePath(const std::string& path) {
  std::string native = path;
  for (char& c : native) {
    // Both separators are mapped on every system, so on Linux "a\b/c" becomes "a/b/c".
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

bool ReadFileBytes(const std::string& path, std::string& data, uint64_t limit) {
  data.clear();
  std::FILE* file = OpenFileForReading(ToNativePath(path));
  if (!file) return false;
  char block[65536];
  size_t n = 0;
  // The limit is tested before each read and the last block is cut to fit: with a limit of 100000
  // and a larger file, 65536 bytes come from the first block and 34464 from the second.
  while (data.size() < limit && (n = std::fread(block, 1, sizeof block, file)) > 0)
    data.append(block, static_cast<size_t>(std::min<uint64_t>(n, limit - data.size())));
  // fread returns a short count both at the end and on an error; ferror tells them apart and must
  // be asked before the file is closed.
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

std::filesystem::path Utf8ToPath(const std::string& text) {
  // The char8_t text makes the path constructor read the bytes as UTF-8; on Windows a plain
  // std::string would be taken in the ANSI code page.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
