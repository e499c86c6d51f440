// setenv and unsetenv for the tests on Windows, whose C runtime has only _putenv_s.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#ifdef _WIN32
inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

// Sets a variable to a UTF-8 value (on Windows through the wide environment, whatever the ANSI
// code page can hold).
inline void SetEnvUtf8(const char* name, const std::string& value) {
#ifdef _WIN32
  const auto wide = [](const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
  };
  _wputenv_s(wide(name).c_str(), wide(value).c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// A variable's value as UTF-8; empty when unset.
inline std::string GetEnvUtf8(const char* name) {
#ifdef _WIN32
  const std::filesystem::path wideName(
      std::u8string(name, name + std::char_traits<char>::length(name)));
  const wchar_t* value = _wgetenv(wideName.c_str());
  if (!value) return {};
  const std::u8string text = std::filesystem::path(value).u8string();
  return std::string(text.begin(), text.end());
#else
  const char* value = std::getenv(name);
  return value ? value : "";
#endif
}
