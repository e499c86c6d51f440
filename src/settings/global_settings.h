// The application-wide preferences held by the document and read by every session's worker,
// with the shared banner and image-host keyword lists and the run totals.
#pragma once

#include <cstdint>
#include <string>

#include "settings/shared_value.h"

class ProfileStore;

struct GlobalSettings {
  AtomicField<int32_t> Threads = 4;
  AtomicField<bool> DeleteThreadWhenDone = false;
  AtomicField<bool> ClipboardListener = true;
  AtomicField<bool> CompatibilityMode = false;
  AtomicField<bool> QuitWhenDone = false;
  AtomicField<bool> UseProxy = false;
  AtomicField<bool> UseSSL = false;
  GuardedString Proxy = "";
  AtomicField<int32_t> Port = 8080;
  GuardedString AgentName = "Sitevore";
  SharedStringList BannerKeywords;
  SharedStringList ImageHostKeywords;
  AtomicField<int32_t> TotalFiles = 0;
  AtomicField<uint64_t> TotalBytes = 0;

  // Section "Settings" of the profile (fields 1 to 10). Reading also zeroes the totals.
  void ReadProfile(ProfileStore& store);
  void WriteProfile(ProfileStore& store) const;
};

inline constexpr const char* kSettingsSection = "Settings";
