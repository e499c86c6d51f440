/*
 * Stores profile values through wxConfig, in a local file or, on Windows with an empty path, in
 * the registry. OpenFileProfileStore checks that an existing file can be read, lets wxFileConfig
 * parse it, turns the parser's messages into a warning if the caller wants one, and hands the
 * result to a WxProfileStore. Both kinds of store share the same key paths and UTF-8 conversion;
 * the registry flag changes only how values are read.
 */
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/string.h>
#ifdef __WXMSW__
#include <wx/msw/regconf.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "platform/profile_store.h"

namespace {

wxString Wx(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }
std::string Utf8(const wxString& s) {
  const wxScopedCharBuffer buf = s.utf8_str();
  return std::string(buf.data(), buf.length());
}
// The leading '/' makes the path absolute, so a lookup does not depend on the config's current
// group: section "a" and key "b" give "/a/b".
wxString KeyPath(std::string_view section, std::string_view key) {
  return "/" + Wx(section) + "/" + Wx(key);
}

class WxProfileStore final : public ProfileStore {
 public:
  explicit WxProfileStore(std::unique_ptr<wxConfigBase> config, std::string path,
                          bool registry = false)
      : m_config(std::move(config)), m_path(std::move(path)), m_bRegistry(registry) {
    // wxConfig would otherwise replace environment variable references in the values it reads, and
    // a stored text would not come back as written.
    m_config->SetExpandEnvVars(false);
  }

  int32_t GetInt(std::string_view section, std::string_view key, int32_t def) override {
    // The registry keeps numbers as DWORD values; reading one as text fails there. A text value
    // (written by hand) is still read as the file store reads it.
    std::optional<wxLogNull> quiet;
    // The silencer lasts until the method returns, so it covers the text read below as well.
    if (m_bRegistry) {
      quiet.emplace();
      long number = 0;
      if (m_config->Read(KeyPath(section, key), &number)) return static_cast<int32_t>(number);
    }
    wxString text;
    if (!m_config->Read(KeyPath(section, key), &text)) return def;
    return ParseProfileInt(Utf8(text), def);
  }
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view def) override {
    // A value of the wrong type yields the default, without the library's error message box.
    std::optional<wxLogNull> quiet;
    if (m_bRegistry) quiet.emplace();
    wxString text;
    if (!m_config->Read(KeyPath(section, key), &text)) return std::string(def);
    return Utf8(text);
  }
  void WriteInt(std::string_view section, std::string_view key, int32_t value) override {
    // As a long the value is stored as a number in the registry, the form GetInt tries first
    // there.
    m_config->Write(KeyPath(section, key), static_cast<long>(value));
  }
  void WriteString(std::string_view section, std::string_view key,
                   std::string_view value) override {
    m_config->Write(KeyPath(section, key), Wx(value));
  }
  bool Flush() override {
    if (!m_path.empty()) {
      std::error_code ec;
      // The file cannot be written into a missing folder. A failure here does not throw and is not
      // reported by itself; the result is that of the flush below.
      std::filesystem::create_directories(Utf8ToPath(m_path).parent_path(), ec);
    }
    return m_config->Flush();
  }

 private:
  std::unique_ptr<wxConfigBase> m_config;
  std::string m_path;
  bool m_bRegistry;
};

}  // namespace

// An empty result is what OpenFileProfileStore takes to mean the registry, so the two must agree.
std::string DefaultProfilePath() {
#ifdef __WXMSW__
  return std::string();  // the registry
#else
  return GetUserConfigFolder() + "Netgarner.conf";
#endif
}

namespace {

// Takes the library's messages while a file is parsed: it reports every line it cannot read as
// a message of its own.
class CountingLog final : public wxLog {
 public:
  // SetActiveTarget returns the target it replaces, which the destructor puts back. Nested objects
  // must therefore end in reverse order.
  CountingLog() : m_previous(wxLog::SetActiveTarget(this)) {}
  ~CountingLog() override { wxLog::SetActiveTarget(m_previous); }
  CountingLog(const CountingLog&) = delete;
  CountingLog& operator=(const CountingLog&) = delete;

  size_t Count() const { return m_count; }
  const wxString& First() const { return m_first; }

 protected:
  void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override {
    // Nothing is passed on to the previous target; only the first text is kept, the others are
    // just counted.
    if (m_count++ == 0) m_first = message;
  }

 private:
  wxLog* m_previous;
  size_t m_count = 0;
  wxString m_first;
};

}  // namespace

std::unique_ptr<ProfileStore> OpenFileProfileStore(const std::string& path, std::string& error,
                                                   std::string* warning) {
#ifdef __WXMSW__
  if (path.empty()) {
    return std::make_unique<WxProfileStore>(std::make_unique<wxRegConfig>("Netgarner", "Ostervang"),
                                            std::string(), true);
  }
#endif
  std::error_code ec;
  const std::filesystem::path p = Utf8ToPath(path);
  // A missing file is no error: the store then starts empty and reads give their defaults.
  if (std::filesystem::exists(p, ec)) {
    std::ifstream probe(p, std::ios::binary);
    // A directory is tested for separately because some systems let one be opened for reading.
    if (std::filesystem::is_directory(p, ec) || !probe) {
      error = "cannot read the profile " + path;
      return nullptr;
    }
  }
  std::unique_ptr<wxFileConfig> config;
  if (warning) {
    // wxFileConfig parses in its constructor, so the log must be in place before it and the count
    // read before this block ends.
    CountingLog log;
    config = std::make_unique<wxFileConfig>("Netgarner", "Ostervang", Wx(path), wxString(),
                                            wxCONFIG_USE_LOCAL_FILE);
    warning->clear();
    if (log.Count() > 0) {
      *warning = "the profile " + path + " holds " + std::to_string(log.Count()) +
                 (log.Count() == 1 ? " line" : " lines") +
                 " that are no profile values, ignored (first: " + Utf8(log.First()) + ")";
    }
  } else {
    // Without a warning to fill, the parser's messages go to whatever log target is active.
    config = std::make_unique<wxFileConfig>("Netgarner", "Ostervang", Wx(path), wxString(),
                                            wxCONFIG_USE_LOCAL_FILE);
  }
  return std::make_unique<WxProfileStore>(std::move(config), path);
}
