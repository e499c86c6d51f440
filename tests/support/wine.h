// Whether the tests run under Wine, for the few cases where Wine itself lacks what Windows has:
// those skip and name the Wine version.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

// The Wine version ("8.0"), or empty on Windows itself and on other systems.
inline std::string WineVersion() {
#ifdef _WIN32
  using VersionFunction = const char*(__cdecl*)();
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return {};
  const auto version = reinterpret_cast<VersionFunction>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll, "wine_get_version")));
  return version ? version() : "";
#else
  return {};
#endif
}
