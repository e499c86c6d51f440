// Where a queue entry is stored: the mapping of its URL to a folder and a file name below the
// session's download folder, kept inside that folder whatever the URL holds.
#pragma once

#include <cstddef>
#include <string>

#include "core/outcome.h"
#include "core/session.h"
#include "links/written_files.h"
#include "platform/system.h"

class CDownloadItem;

// The length limit for folder + name.
inline constexpr size_t kMaxLocalPathLength = 240;
// The most bytes one folder name may have: the usual file system limit per name.
inline constexpr size_t kMaxNameBytes = 255;

// Maps the entry's URL to a target folder (ending in '\') and a full path (folder + name) below
// the session's DownloadPath: flat or by source path, or with FolderLayout 1 in a host tree
// ("host[_port]\folder\...\name", folders decoded, characters a file system would refuse or
// change escaped as %XX); with KeepQueryInName the query stays in the name after a '@'. Paths use
// '\' as the separator; ToNativePath turns them into file system paths. Passes, or ends the entry
// as a name clash when the URL has no '/' or a clash with an existing file cannot be resolved under
// DuplicateAction. The caller holds the session's m_csSession.
StepResult MakeLocalPath(const CDownloadItem& item, const CSession& session, std::string& folder,
                         std::string& path) REQUIRES(session.m_csSession);

// The same for an entry about to be fetched and written: a name that another entry of this run
// wrote or is writing (another session's, or this session's for another URL) counts as taken.
// Where the rules above would replace such a file (a page under Ignore, anything under
// Overwrite), the entry gets the Rename scheme's first free letter name instead, then "name-N"
// with the first free N: it is never refused for that. The name found is claimed in files under
// its lock until claim settles (when the entry is done), so that two sessions mapping at once
// never pick one name. The same URL of the same session keeps its name.
StepResult MakeLocalPath(const CDownloadItem& item, const CSession& session, std::string& folder,
                         std::string& path, WrittenFileClaim& claim,
                         CWrittenFiles& files = CWrittenFiles::Process())
    REQUIRES(session.m_csSession);

// AddHtmlExtension: true when the entry's body was taken for a page (m_bHtml) and the mapped
// path's name has no extension a browser opens as a page (html, htm, shtml, shtm).
[[nodiscard]] bool NeedsHtmlExtension(const CDownloadItem& item, const CSession& session,
                                      const std::string& path);

// The claimed mapping again for such an entry, its name with ".html" appended: the new name is
// claimed in place of the first one, and clashes are resolved as for the first.
StepResult MakeHtmlPagePath(const CDownloadItem& item, const CSession& session, std::string& folder,
                            std::string& path, WrittenFileClaim& claim,
                            CWrittenFiles& files = CWrittenFiles::Process())
    REQUIRES(session.m_csSession);

// For an entry taken ahead of its turn, without claiming anything: key becomes the registry key
// of the name its URL maps to before any clash is resolved, and the result tells whether the
// entry would pass the clash test as the registry and the disk stand now. The caller holds the
// session's m_csSession.
bool PreviewLocalPath(const CDownloadItem& item, const CSession& session, std::string& key,
                      CWrittenFiles& files = CWrittenFiles::Process())
    REQUIRES(session.m_csSession);

// The SpecialTrick 3 rule: a date-like run of digit folders at the end of the folder moves into
// the name of an image whose own name says nothing. Never trims into DownloadPath.
void NameDatedImage(const CDownloadItem& item, const CSession& session, std::string& folder,
                    std::string& name);

// The PrettyPath rule for the source folder text: drops "www." and the usual picture-folder
// words, decodes "%20", capitalises words and drops a sub-domain in front of a ".com" host.
void PrettifyFolder(std::string& folder);

// A name that cannot leave its folder: '/', '\', control characters and NUL removed; a name made
// only of dots and blanks (".", "..", or nothing at all) becomes "index.html"; with
// windowsNames, a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without
// extension) gets a '_' in front.
std::string SafeFileName(std::string name, bool windowsNames);

// A '\'-separated relative folder that cannot leave its base: '/' read as '\', control
// characters, NUL and ':' removed, empty segments and segments made only of dots and blanks
// dropped (so no root, drive, "." or ".." remains); with windowsNames, reserved device names
// prefixed as in SafeFileName; a segment longer than kMaxNameBytes cut at a character boundary.
// No leading or trailing '\'.
std::string SafeRelativeFolder(const std::string& folder, bool windowsNames);

// True for CON, PRN, AUX, NUL, COM1-9 and LPT1-9 in any letter case, also with an extension or
// trailing blanks ('con.txt', 'Lpt3 .x').
[[nodiscard]] bool IsReservedDeviceName(const std::string& name);

// True when path, made canonical, lies strictly below folder made canonical. Canonical: '\' and
// '/' as the native separator, repeated separators collapsed, trailing ones dropped. A path
// holding a control character (NUL included), or a "." or ".." segment (or one of dots and
// blanks only) below the folder, never counts as inside. Letter case counts where the file
// system tells names apart by it (not on Windows; ASCII letters only).
[[nodiscard]] bool IsInsideFolder(const std::string& path, const std::string& folder);

// Whether this build applies the reserved device name rule.
inline constexpr bool kWindowsNames = kWindowsSystem;

// The path the mapping gives the entry before any clash test: where a file of an earlier run
// stands when it was saved under its mapped name. htmlBody: the name a page gets (".html" added
// under AddHtmlExtension). False when the URL maps to no name.
[[nodiscard]] bool MappedLocalPath(const CDownloadItem& item, const CSession& session,
                                   std::string& path, bool htmlBody = false)
    REQUIRES(session.m_csSession);
