#include "fetch/item_process.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/session.h"
#include "core/session_journal.h"
#include "fetch/fetch.h"
#include "fetch/save_file.h"
#include "links/link_convert.h"
#include "links/local_path.h"
#include "links/page_scan.h"
#include "links/prefetch_filter.h"
#include "platform/paths.h"
#include "platform/url_parts.h"
#include "settings/messages.h"

namespace {

// A page's disk copy as it stands, no more of it than a body may hold; empty when unreadable.
std::string ReadDiskCopy(const std::string& path, uint64_t limit) {
  std::string text;
  (void)ReadFileBytes(path, text, limit);  // what could be read is scanned
  return text;
}

void SetModificationTime(const std::string& path, int64_t seconds) {
  std::error_code error;  // a time the file system refuses leaves the file's own
  std::filesystem::last_write_time(
      ToNativePath(path),
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))),
      error);
}

// An entry whose file the server called current: the file stays as it is, a page (or style
// sheet) is scanned from it so that the crawl goes on through it, and the entry is done.
void KeepUpToDate(CDownloadItem& item, CSession& session, const std::string& path,
                  const std::string& finalUrl, const FetchLimits& limits) {
  const bool scanned = !item.m_bFile || item.m_nRequisite == RequisiteKind::StyleSheet;
  if (scanned) ScanPage(item, session, ReadDiskCopy(path, limits.maxBodyBytes), finalUrl);
  item.m_nState = ItemDone;
  if (limits.saved && session.m_settings.ConvertLinks)
    limits.saved->Add(item.m_strUrl, finalUrl, path, SavedFiles::Kind::Other);
  {
    CSession::Guard queue(session.m_csQueue);
    item.m_strLocalFile = path;
  }
  session.m_nUpToDate.Add(1);
  session.Log(LogInfo, IDS_UP_TO_DATE, item.m_strUrl);
}

// After the entry's fetch and write: a kept partial body stays for the retry while the entry is
// broken, or when the session was stopped (its outcome stays what the stop made it); one the user
// skipped or deleted, one whose entry ended otherwise, and one that took its final name are
// forgotten.
void SettlePartial(CDownloadItem& item, CSession& session, OutputFile& spill, bool saved) {
  if (!item.m_pPartial) return;
  const bool skippedByUser = item.m_bRemoved || (item.m_bAborted && !session.m_bStop);
  const ItemState state = item.m_nState;
  if (!saved && !skippedByUser && state != ItemDone && (state == ItemBroken || session.m_bStop)) {
    spill.Keep();
    return;
  }
  if (saved) {
    item.m_pPartial.reset();  // its file stands under the final name now
    session.JournalPartialGone(item);
    return;
  }
  spill.Discard();
  DropPartial(item, session);
}

}  // namespace

bool Process(CDownloadItem& item, CSession& session, HttpSession& http, int32_t n,
             const FetchLimits& limits) {
  // An unparsable URL goes on with an empty host and object, and fails at one of the next steps.
  UrlParts parts;
  (void)ParseUrl(item.m_strUrl, parts);
  std::string body;
  std::string folder;
  std::string path;
  // The local name stays claimed until the entry is done, so that no other entry of this run
  // takes it meanwhile.
  WrittenFileClaim claim;
  bool refused = false;
  {
    CSession::Guard lock(session.m_csSession);
    if (StepResult gate = CheckBeforeFetch(item, session, parts.server, parts.object); !gate) {
      item.SetOutcome(session, gate.outcome());
      refused = true;
    } else if (StepResult mapped = MakeLocalPath(item, session, folder, path, claim); !mapped) {
      item.SetOutcome(session, mapped.outcome());
      refused = true;
    }
  }
  if (refused) {
    DropPartial(item, session);  // a kept body of an entry that is not fetched any more
    return false;
  }

  // A long body goes to its temporary file in the target folder while it arrives; whatever is
  // not saved in the end is removed with it.
  OutputFile spill(DownloadFolder(session), path, false, limits.writeFaults);
  FetchLimits fetchLimits = limits;
  fetchLimits.spill = &spill;
  std::string finalUrl;
  fetchLimits.finalUrl = &finalUrl;
  std::optional<int64_t> lastModified;
  // What the journal keeps of the answer: only a session that keeps one pays for it.
  EntryAnswer answer;
  if (session.m_pJournal) fetchLimits.answer = &answer;
  PartialKeeping keeping;
  keeping.localPath = path;
  fetchLimits.partial = &keeping;
  if (item.m_pPartial) {
    // A kept body continues only from a file that is there, beside where this entry goes.
    const std::string& kept = item.m_pPartial->file;
    const size_t slash = path.find_last_of('\\');
    const bool beside = slash != std::string::npos && kept.size() > slash &&
                        kept.compare(0, slash + 1, path, 0, slash + 1) == 0 &&
                        kept.find('\\', slash + 1) == std::string::npos;
    if (!beside || UsablePartialSize(item) == 0) DropPartial(item, session);
  }
  fetchLimits.condition = EntryCondition(item, session, path, keeping.resumeFrom);
  if (UpdatesFiles(session)) fetchLimits.lastModified = &lastModified;
  const FetchResult fetched = Fetch(item, session, http, parts.server, parts.object, parts.port,
                                    parts.service, body, fetchLimits);
  if (fetched.HasOutcome()) item.SetOutcome(session, fetched.outcome());
  bool result = fetched.Fetched();
  bool committed = false;
  if (fetched.IsUpToDate()) {
    KeepUpToDate(item, session, path, finalUrl, limits);
    // A 304 carries no ETag of its own: the one it answered stays the file's.
    if (const std::string* etag = session.RecordedEtag(item.m_strUrl)) answer.etag = *etag;
    if (limits.saved && session.m_settings.ConvertLinks)
      answer.savedKind = static_cast<uint8_t>(static_cast<int>(SavedFiles::Kind::Other) + 1);
    result = true;
  } else if (result) {
    ScanPage(item, session, spill.Active() ? spill.Map() : std::string_view(body), finalUrl);
    const bool dropHtml = session.m_settings.DontKeepHTML && item.m_bHtml;
    if (!dropHtml && !item.m_bNoSave) {
      StepResult saved = NameSavedPage(item, session, folder, path, claim, spill);
      if (saved) saved = SaveFile(item, session, folder, path, body, &spill);
      if (!saved) item.SetOutcome(session, saved.outcome());
      result = saved.Passed();
      committed = result;
      if (result && limits.saved && session.m_settings.ConvertLinks) {
        const SavedFiles::Kind kind = item.m_nRequisite == RequisiteKind::StyleSheet
                                          ? SavedFiles::Kind::StyleSheet
                                      : item.m_bHtml ? SavedFiles::Kind::Page
                                                     : SavedFiles::Kind::Other;
        limits.saved->Add(item.m_strUrl, finalUrl, path, kind);
        answer.savedKind = static_cast<uint8_t>(static_cast<int>(kind) + 1);
      }
      if (result) {
        CSession::Guard queue(session.m_csQueue);
        item.m_strLocalFile = path;
      }
      // The next run asks with the server's own time, not the time this run wrote the file.
      if (result && lastModified) SetModificationTime(path, *lastModified);
    }
    // Only a file that stands under its name is a download; one that is not kept counts once
    // received and checked.
    if (result) CountDownloaded(item, session);
  }
  if (fetchLimits.answer && result) {
    answer.finalUrl = finalUrl;
    session.m_pJournal->NoteAnswer(item, std::move(answer));
  }
  SettlePartial(item, session, spill, committed);
  spill.Discard();
  if (n == 1 && session.m_settings.Randomize) session.Randomize(kRandomizeBudgetMs);
  PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
  PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(session.m_nId), 0);
  return result;
}
