// The window-free half of the Target Path page: the values it edits, its construction over a
// session, the download-path suggestion from the recent paths, the folder name made from a
// selection in the URL box, and the subfolder completion of the path box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/path_rules.h"
#include "settings/session_settings.h"

class CSession;

// ---- paths ----

// The download paths accepted by the last three OKs on any Target Path page, oldest first. Kept
// for the rest of the process, in memory only; user-interface thread only.
std::vector<std::string> RecentDownloadPaths();
// Appends a path, dropping the oldest first when three are held.
void AddRecentDownloadPath(const std::string& path);
void ClearRecentDownloadPaths();  // for tests
inline constexpr size_t kRecentDownloadPathCount = 3;

// The folder a new session is offered from the three recent paths R0 (oldest), R1, R2: the
// common prefix of R0 and R1 when it is not empty and equals (case included) that of R1 and R2,
// else the common prefix of R0 and R2 when not empty; with a trailing separator added when it
// has none. Nothing unless exactly three paths are given.
std::optional<std::string> SuggestDownloadPath(const std::vector<std::string>& recent,
                                               const PathRules& rules = NativePathRules());

// The path box's completion: the subfolders of the folder the typed text names up to its last
// separator whose names begin with the rest, as full texts, sorted, at most limit of them. Hidden
// folders only when the typed name begins with '.'. Errors of the file system give fewer names.
std::vector<std::string> SubfolderCompletions(const std::string& typed, size_t limit = 300,
                                              const PathRules& rules = NativePathRules());

// ---- the folder name from a selection ----

// Steps 1 to 4 of turning the selected part of the start URL into a folder name: escapes
// decoded; a letter at the start or after one of _ - blank \ / & + upper-cased (a separator
// right after a separator takes the upper-casing itself, so the letter after it stays); the
// characters \ / blank _ + | = ( ) ' " removed; and nothing at all when the result still holds
// ".htm", ".php", "www.", "http:", "https:" or "file:" (case-sensitive).
std::string FolderNameFromSelection(const std::string& selection);

// Step 5's memory: the last name produced and the tick count it was produced at (a name of
// its own and time 0 at first). A name is inserted when it is not empty and either more than
// 300 ms have passed since the previous one or it differs from it; every offer is remembered.
class FolderNameMemory {
 public:
  static constexpr uint32_t kRepeatMilliseconds = 300;
  bool Offer(const std::string& name, uint32_t tickCount);
  void Reset();

 private:
  std::string m_strLast;
  uint32_t m_nLastTick = 0;
};
// The process-wide memory the Target Path pages share.
FolderNameMemory& TheFolderNameMemory();
// FolderNameFromSelection, then the shared memory on the core clock's tick count: the text to
// insert into the path box, or nothing.
std::optional<std::string> FolderNameToInsert(const std::string& selection);

// ---- the page's values ----

struct TargetValues {
  std::string urlText;  // shown only, never written back
  std::string downloadPath;
  bool appendSourcePath = false;
  bool appendParentPath = false;
  int32_t downloadLevel = 0;
  int32_t downloadTime = 0;
  int32_t downloadRetries = 0;
  bool preventOutsideURL = false;
  bool preventOutsideDomain = false;
  bool dontKeepHTML = false;
  bool prettyPath = false;
  int32_t folderLayout = 0;
  bool keepQueryInName = false;
  bool addHtmlExtension = false;
  int32_t outsideRule = 0;
};

// The URL text the page shows: m_strUrl, or m_strImageUrl when m_strUrl is empty.
std::string TargetUrlText(const CSession& session);

// The page's construction, under m_csSession: the values as the session's settings hold them
// (a new scan's set up already, SheetSetUp), and for a new HTML or Image Scan whose site gave no
// download path, the suggestion from recent as its path (in the values only: it reaches the
// session on OK).
TargetValues ConstructTargetValues(CSession& session, bool siteGavePath,
                                   const std::vector<std::string>& recent,
                                   const PathRules& rules = NativePathRules());

// A set-up made again after the page was shown: each value the user left as the page showed it
// (before) takes the new set-up's (after); the ones edited on the page stay. The URL text is
// after's.
void MergeUneditedTargetValues(TargetValues& shown, const TargetValues& before,
                               const TargetValues& after);

// The "Mirror for offline reading" choice: the page's values of the settings the preset sets
// take the preset's (preset: a record that holds them); the others stay.
void TakePresetValues(TargetValues& values, const SessionSettings& preset);

// The page's OK, under m_csSession: the six check boxes, the path, the duration, the level, the
// retries and the offline-copy values go into the session's settings (the URL text does not). Each
// field is written through its own safe setter, so a worker reading the settings meanwhile sees old
// or new values.
void WriteTargetValues(CSession& session, const TargetValues& values);
