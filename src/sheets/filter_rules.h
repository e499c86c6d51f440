// The window-free half of the Filters page: the values it edits, the extension characters it
// refuses, and its write-back into the session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CSession;
struct SessionSettings;

struct FilterValues {
  std::string fileExtensions;
  bool useExcludeFilter = false;
  std::string excludeFilter;
  bool usePriorityFilter = false;
  std::string priorityFilter;
  bool skipBanners = false;
  bool preventRepeating = false;
  bool useHtmlFileNameFilter = false;
  std::string htmlFileNameFilter;
  bool useImageFileNameFilter = false;
  std::string imageFileNameFilter;
  bool useImageTagFilter = false;
  std::string imageTagFilter;
  bool useFileSizeFilter = false;
  int32_t fileSizeFilter = 0;
  int32_t duplicateAction = 0;  // index of "Ignore", "Overwrite", "Rename", "Update"
  int32_t renameChoice = 0;     // index of "Prefix", "Postfix": 0 is PrefixRename
  bool fetchRequisites = false;
  bool spanHostsForRequisites = false;
  bool convertLinks = false;
};

// The page's construction: a copy of the session's settings (no lock is taken).
FilterValues ReadFilterValues(const CSession& session);
// Its OK, under m_csSession: every value of the page, PrefixRename true exactly for index 0.
// Each field goes through its own safe setter, so the worker's link admission reads old or new
// values, never a torn one.
void WriteFilterValues(CSession& session, const FilterValues& values);

// The preset chosen on the Target Path page: the page's values of the settings it sets take the
// preset's (preset: a record that holds them); the others stay.
void TakePresetValues(FilterValues& values, const SessionSettings& preset);

// True when the extensions hold one of the characters message 142 refuses: * ? : \ . " |
bool HasInvalidExtensionChar(std::string_view extensions);
