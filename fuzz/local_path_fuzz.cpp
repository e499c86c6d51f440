// fuzz-links: fetch
// fuzz-dict: url
// The local path mapping for any URL (and referer) under any combination of the mapping
// settings: the path, made canonical (one separator for '\' and '/', repeats collapsed), lies
// inside DownloadPath, has no "." or ".." segment (nor one of dots and blanks only) and no
// control character; the folder is the path up to its name. A path the file system cannot take
// (a segment over 255 bytes, or the whole over 4095) makes SaveFile fail with message 168;
// any other path can be written, and mapping the same entry again then follows DuplicateAction.
//
// Input: two bytes of settings, low byte first:
//   bit 0 AppendSourcePath, 1 AppendParentPath, 2 PrettyPath, 3-4 SpecialTrick (0-3),
//   5-6 DuplicateAction (0-3), 7 PrefixRename, 8 the entry is a file (m_bFile),
//   9-10 the form of DownloadPath (plain, trailing '/', trailing blanks, long),
//   11 write the file and map the entry again, 12 FolderLayout 1 (host tree), 13 KeepQueryInName,
//   14 the body was taken for a page: AddHtmlExtension maps it again with its ".html" name;
// then the URL up to the first '\n', then the referer (the rest).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "fetch/save_file.h"
#include "fuzz_check.h"
#include "links/local_path.h"
#include "platform/paths.h"
#include "settings/filters.h"
#include "settings/messages.h"

namespace {

constexpr size_t kNameMax = 255;   // bytes of one segment
constexpr size_t kPathMax = 4095;  // bytes of a whole path

// A folder of this process's own, emptied after every input that wrote into it; in memory where
// the system has a tmpfs for it, as thousands of files a second come and go.
const std::filesystem::path& Root() {
  static const std::filesystem::path root = [] {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::is_directory("/dev/shm", error)
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
    // libFuzzer ends a timed run without exit handlers: folders of runs that are gone go first.
    const std::string prefix = "ng-local-path-fuzz-";
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const int pid = std::atoi(name.c_str() + prefix.size());
      if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
        std::filesystem::remove_all(entry.path(), error);
      }
    }
    std::filesystem::path p = parent / (prefix + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Root(), ignored);
    });
    return p;
  }();
  return root;
}

void EmptyRoot() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Root(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

std::string DownloadPathFor(int form) {
  const std::string root = Root().string();
  switch (form) {
    case 1:
      return root + "/dl/";
    case 2:
      return root + "/dl  ";
    case 3:
      return root + "/" + std::string(60, 'l') + "/" + std::string(70, 'm') + "/dl";
    default:
      return root + "/dl";
  }
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// One separator for both, repeats collapsed, a trailing one dropped; trailing blanks of the
// download folder go first, as the mapping's base drops them.
std::string Canonical(std::string text) {
  std::string out;
  for (const char c : text) {
    if (IsSeparator(c)) {
      if (!out.empty() && out.back() == '/') continue;
      out += '/';
    } else {
      out += c;
    }
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string CanonicalBase(std::string downloadPath) {
  while (!downloadPath.empty() &&
         std::string_view(" \t\n\v\f\r").find(downloadPath.back()) != std::string_view::npos) {
    downloadPath.pop_back();
  }
  return Canonical(downloadPath);
}

bool HasControl(const std::string& text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// Checks one mapping's result; true when the file system can take the path.
bool CheckMapping(const std::string& base, const std::string& url, const std::string& folder,
                  const std::string& path) {
  FUZZ_CHECK(!HasControl(path), "url", url, "path", path);
  FUZZ_CHECK(
      !folder.empty() && folder.back() == '\\' && path.compare(0, folder.size(), folder) == 0,
      "url", url, "folder", folder, "path", path);
  const std::string name = path.substr(folder.size());
  FUZZ_CHECK(!name.empty() && name.find_first_of("\\/") == std::string::npos, "url", url, "path",
             path);

  const std::string canonical = Canonical(path);
  FUZZ_CHECK(canonical.size() > base.size() + 1 && canonical.compare(0, base.size(), base) == 0 &&
                 canonical[base.size()] == '/',
             "url", url, "path", path, "base", base);
  bool fits = canonical.size() <= kPathMax;
  size_t from = base.size() + 1;
  while (from <= canonical.size()) {
    size_t slash = canonical.find('/', from);
    if (slash == std::string::npos) slash = canonical.size();
    const std::string segment = canonical.substr(from, slash - from);
    FUZZ_CHECK(!segment.empty() && segment.find_first_not_of(". ") != std::string::npos, "url", url,
               "path", path, "segment", segment);
    if (segment.size() > kNameMax) fits = false;
    from = slash + 1;
  }
  return fits;
}

bool LoggedWriteFailure(const CSession& session) {
  for (const LogRecord& record : session.LogSnapshot()) {
    if (record.stringId == IDS_WRITE_FAILED) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned bits = data[0] | (data[1] << 8);
  std::string_view input = fuzz::AsView(data + 2, size - 2);
  const std::string url(fuzz::TakeLine(input));
  const std::string referer(input);

  CRefHolder<CSession> session = CRefHolder<CSession>::Adopt(new CSession());
  SessionSettings& settings = session->m_settings;
  settings.AppendSourcePath = (bits & 1) != 0;
  settings.AppendParentPath = (bits & 2) != 0;
  settings.PrettyPath = (bits & 4) != 0;
  settings.SpecialTrick = static_cast<int32_t>((bits >> 3) & 3);
  settings.DuplicateAction = static_cast<int32_t>((bits >> 5) & 3);
  settings.PrefixRename = (bits & 0x80) != 0;
  const bool bFile = (bits & 0x100) != 0;
  settings.DownloadPath = DownloadPathFor(static_cast<int>((bits >> 9) & 3));
  const bool write = (bits & 0x800) != 0;
  settings.FolderLayout = (bits & 0x1000) != 0 ? FolderLayoutHostTree : FolderLayoutDefault;
  settings.KeepQueryInName = (bits & 0x2000) != 0;
  const bool htmlBody = (bits & 0x4000) != 0;
  settings.AddHtmlExtension = htmlBody;
  const std::string base = CanonicalBase(settings.DownloadPath.Get());

  CDownloadItem item;
  if (!item.Init(*session, url, referer, bFile, 2)) return 0;
  std::string folder;
  std::string path;
  if (!MakeLocalPath(item, *session, folder, path)) {
    // Nothing exists in the download folder yet, so only a URL without '/' fails.
    FUZZ_CHECK(url.substr(0, std::min(url.find('?'), url.find('#'))).find('/') == std::string::npos,
               "url", url);
    return 0;
  }
  bool fits = CheckMapping(base, url, folder, path);
  if (htmlBody) {
    // The page's name again, as the save step asks for it once the body is known.
    item.m_bHtml = true;
    const bool needed = NeedsHtmlExtension(item, *session, path);
    WrittenFileClaim claim;
    std::string htmlFolder;
    std::string htmlPath;
    {
      CSession::Guard lock(session->m_csSession);
      FUZZ_CHECK(MakeHtmlPagePath(item, *session, htmlFolder, htmlPath, claim).Passed(), "url",
                 url);
    }
    fits = CheckMapping(base, url, htmlFolder, htmlPath);
    FUZZ_CHECK(!NeedsHtmlExtension(item, *session, htmlPath) || htmlPath.size() >= 240, "url", url,
               "path", htmlPath);
    FUZZ_CHECK(needed || htmlPath == path, "url", url, "path", path, "again", htmlPath);
    folder = htmlFolder;
    path = htmlPath;
  }
  if (!fits) {
    std::string body = "x";
    const StepResult saved = SaveFile(item, *session, folder, path, body);
    FUZZ_CHECK(!saved.Passed(), "url", url, "path", path);
    item.SetOutcome(*session, saved.outcome());  // as the pipeline ends the entry
    FUZZ_CHECK(item.m_nState == ItemFailed && LoggedWriteFailure(*session), "url", url, "path",
               path);
    EmptyRoot();
    return 0;
  }
  if (!write) return 0;

  std::string body = "x";
  FUZZ_CHECK(SaveFile(item, *session, folder, path, body).Passed(), "url", url, "path", path);
  FUZZ_CHECK(FileExists(path), "path", path);
  std::string folder2;
  std::string path2;
  bool again = false;
  if (htmlBody) {
    WrittenFileClaim claim;
    CSession::Guard lock(session->m_csSession);
    again = MakeHtmlPagePath(item, *session, folder2, path2, claim).Passed();
  } else {
    again = MakeLocalPath(item, *session, folder2, path2).Passed();
  }
  const int32_t action = settings.DuplicateAction;
  const std::string name = path.substr(folder.size());
  if (action == DuplicateIgnore) {
    const bool page = HasListedExtension(url, PageExtensions, 1) == 1;
    FUZZ_CHECK(again == page && (!again || path2 == path), "url", url, "path", path, "again",
               path2);
  } else if (action == DuplicateRename) {
    FUZZ_CHECK(again == (name.find('.') != std::string::npos), "url", url, "path", path);
    if (again) {
      CheckMapping(base, url, folder2, path2);
      FUZZ_CHECK(folder2 == folder && path2 != path && !FileExists(path2), "url", url, "path", path,
                 "again", path2);
    }
  } else {
    FUZZ_CHECK(again && path2 == path, "url", url, "path", path, "again", path2);
  }
  EmptyRoot();
  return 0;
}
