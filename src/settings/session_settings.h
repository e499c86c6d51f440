// The per-session settings record: the document keeps one as the defaults for new sessions and
// every session owns a copy that its pages edit while its worker reads it.
#pragma once

#include <cstdint>
#include <string>

#include "settings/shared_value.h"

class ProfileStore;

// Values of DuplicateAction.
enum DuplicateActionValue : int32_t {
  DuplicateIgnore = 0,
  DuplicateOverwrite = 1,
  DuplicateRename = 2
};

struct SessionSettings {
  GuardedString DownloadPath = DefaultDownloadPath();
  AtomicField<bool> AppendSourcePath = false;
  AtomicField<bool> AppendParentPath = false;
  AtomicField<int32_t> DownloadLevel = 2;
  AtomicField<int32_t> DownloadTime = 30;
  AtomicField<int32_t> DownloadRetries = 5;
  AtomicField<bool> PreventOutsideURL = true;
  AtomicField<bool> PreventOutsideDomain = true;
  AtomicField<bool> DontKeepHTML = false;
  AtomicField<bool> PrettyPath = false;
  AtomicField<bool> Randomize = false;
  AtomicField<int32_t> SpecialTrick = 0;
  GuardedString FileExtensions = "mp3;jpg;jpeg;jpe;gif;bmp;png";
  AtomicField<bool> UseImageFileNameFilter = false;
  GuardedString ImageFileNameFilter = "*[0-9]*";
  AtomicField<bool> UseImageTagFilter = false;
  GuardedString ImageTagFilter = "*gallery*";
  AtomicField<bool> UseHtmlFileNameFilter = false;
  GuardedString HtmlFileNameFilter = "*mypage*";
  AtomicField<bool> UseExcludeFilter = false;
  GuardedString ExcludeFilter = "*x250*";
  AtomicField<bool> UsePriorityFilter = false;
  GuardedString PriorityFilter = "*/page/*";
  AtomicField<bool> PriorityPending = false;
  AtomicField<bool> UseFileSizeFilter = true;
  AtomicField<int32_t> FileSizeFilter = 10;
  AtomicField<bool> SkipBanners = true;
  AtomicField<bool> PreventRepeating = true;
  AtomicField<int32_t> DuplicateAction = DuplicateIgnore;
  AtomicField<bool> PrefixRename = true;

  // Section "Session" of the profile. Reading also zeroes SpecialTrick and PriorityPending,
  // which have no profile value.
  void ReadProfile(ProfileStore& store);
  void WriteProfile(ProfileStore& store) const;

  // "C:\Download" on Windows; elsewhere the desktop's download folder (GetDefaultDownloadFolder).
  static std::string DefaultDownloadPath();
};

inline constexpr const char* kSessionSection = "Session";
