// fuzz-links: core
// A session rebuilt from any journal: the replay never crashes, refuses or keeps a session whose
// queue holds only entries it could have built (URLs within the length limit, at most the queue
// limit of them), and no file it keeps for an entry (the saved file, the partial body) lies
// outside the download folder or climbs out of it. The input is the journal itself; the session
// it is replayed into downloads into a fixed folder below the temporary folder, the one the
// seeds' journals name, which holds a saved file "a.jpg" of 5 bytes and a partial body
// ".0123456789abcdef.ngpartial", so that records naming them are kept.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "core/session_journal.h"
#include "fuzz_check.h"
#include "settings/global_settings.h"
#include "settings/session_settings.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "ng-journal-replay-fuzz";
    std::error_code error;
    std::filesystem::create_directories(path, error);
    std::ofstream(path / "a.jpg", std::ios::binary) << "12345";
    std::ofstream(path / ".0123456789abcdef.ngpartial", std::ios::binary) << "partial";
    return path.string();
  }();
  return folder;
}

bool Below(const std::string& path, const std::string& folder) {
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  const std::string_view rest = std::string_view(path).substr(folder.size());
  for (size_t start = 0; start <= rest.size();) {
    size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view segment = rest.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find('/') != std::string_view::npos) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GlobalSettings global;
  CRefHolder<CSession> session = CRefHolder<CSession>::Adopt(new CSession());
  SessionSettings defaults;
  defaults.DownloadPath = Folder();
  session->CopySettings(SessionTemporary, defaults, &global);
  session->m_nQueueLimit = 5000;  // the limit is the session's own; a small one keeps runs fast
  uint64_t goodBytes = 0;
  std::string error;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool replayed = ReplayJournalData(*session, input, goodBytes, error);
  FUZZ_CHECK(replayed || !error.empty(), "input size", size);
  if (!replayed) return 0;
  FUZZ_CHECK(goodBytes <= size, "goodBytes", goodBytes, "size", size);
  const std::string folder = DownloadFolder(*session);
  CSession::Guard queue(session->m_csQueue);
  FUZZ_CHECK(session->m_queue.size() <= session->m_nQueueLimit + 1, "queue",
             session->m_queue.size());
  for (const CDownloadItem* item : session->m_queue) {
    FUZZ_CHECK(!item->m_strUrl.empty() && item->m_strUrl.size() <= MaxUrlBytes, "url",
               item->m_strUrl);
    FUZZ_CHECK(item->m_strLocalFile.empty() || Below(item->m_strLocalFile, folder), "file",
               item->m_strLocalFile, "folder", folder);
    FUZZ_CHECK(!item->m_pPartial || Below(item->m_pPartial->file, folder), "partial",
               item->m_pPartial->file, "folder", folder);
  }
  return 0;
}
