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
  DuplicateRename = 2,
  // Replaced only when its server says it changed since the file was written (HTML Scans).
  DuplicateUpdate = 3
};

// Values of FolderLayout: the flat or source-path layout, or one folder per host with the URL's
// folders below it.
enum FolderLayoutValue : int32_t { FolderLayoutDefault = 0, FolderLayoutHostTree = 1 };

// Values of OutsideRule, the folder test of PreventOutsideURL: the start page's own folder only,
// or that folder and every folder below it.
enum OutsideRuleValue : int32_t { OutsideStartFolder = 0, OutsideStartFolderAndBelow = 1 };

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
  AtomicField<int32_t> PauseBetweenRequests = 0;
  AtomicField<bool> HonorRetryAfter = false;
  AtomicField<int32_t> FolderLayout = FolderLayoutDefault;
  AtomicField<bool> KeepQueryInName = false;
  AtomicField<bool> AddHtmlExtension = false;
  AtomicField<int32_t> OutsideRule = OutsideStartFolder;
  AtomicField<bool> FetchRequisites = false;
  AtomicField<bool> SpanHostsForRequisites = false;
  AtomicField<bool> ConvertLinks = false;
  // Transfers in flight at once (1 to kMaxConnections); results are committed in the order the
  // entries were taken.
  AtomicField<int32_t> Connections = 6;
  // Each session writes a journal as it runs, so that it can be continued after a close or a
  // crash.
  AtomicField<bool> KeepJournal = true;

  // Section "Session" of the profile. Reading also zeroes SpecialTrick and PriorityPending,
  // which have no profile value.
  void ReadProfile(ProfileStore& store);
  void WriteProfile(ProfileStore& store) const;

  // "C:\Download" on Windows; elsewhere the desktop's download folder (GetDefaultDownloadFolder).
  static std::string DefaultDownloadPath();
};

inline constexpr const char* kSessionSection = "Session";
// The most transfers one session keeps in flight.
inline constexpr int32_t kMaxConnections = 16;
