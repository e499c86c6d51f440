// The application profile: named integer and text values in sections ("Settings", "Session").
// The settings records read and write themselves through this interface; the programs use the
// wx config store behind it, tests the in-memory one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  // Called on the user-interface thread (the CLI's main thread) only; not thread-safe.
  // A missing value, or one that cannot be read as the asked type, yields the default.
  virtual int32_t GetInt(std::string_view section, std::string_view key, int32_t def) = 0;
  virtual std::string GetString(std::string_view section, std::string_view key,
                                std::string_view def) = 0;
  virtual void WriteInt(std::string_view section, std::string_view key, int32_t value) = 0;
  virtual void WriteString(std::string_view section, std::string_view key,
                           std::string_view value) = 0;
  // Makes the writes durable. False when the store could not be written.
  [[nodiscard]] virtual bool Flush() = 0;
};

// Values held in memory, for tests and for runs that must not touch the user's profile.
class MemoryProfileStore final : public ProfileStore {
 public:
  int32_t GetInt(std::string_view section, std::string_view key, int32_t def) override;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view def) override;
  void WriteInt(std::string_view section, std::string_view key, int32_t value) override;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  bool Flush() override { return true; }

  // Raw access for tests: every value is kept as text, as a file-based store would.
  bool Has(std::string_view section, std::string_view key) const;
  void SetRaw(std::string_view section, std::string_view key, std::string value);
  const std::map<std::pair<std::string, std::string>, std::string>& Values() const {
    return m_values;
  }

 private:
  std::map<std::pair<std::string, std::string>, std::string> m_values;
};

// The per-user profile: wxFileConfig on a file (Linux: $XDG_CONFIG_HOME/Netgarner/Netgarner.conf),
// the registry under Ostervang\Netgarner on Windows. Environment variables are not expanded.
// Needs wx initialised (a wxInitializer held by the front end).
// Returns null and fills error when an existing file cannot be read. Lines of the file that are
// no profile values are ignored; with warning given they are told there in one line (empty when
// there are none) instead of one library message per line.
std::unique_ptr<ProfileStore> OpenFileProfileStore(const std::string& path, std::string& error,
                                                   std::string* warning = nullptr);

// The default profile path of this user (the folder is created on first write).
std::string DefaultProfilePath();

// Parses an integer as the profile readers do: optional blanks and sign, then leading digits;
// no digits gives the default.
int32_t ParseProfileInt(std::string_view text, int32_t def);
