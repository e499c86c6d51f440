// One download job (an HTML Scan or an Image Scan): its settings, its queue of entries, the set
// of every URL it queued, its log and counters, and the four locks that let the user interface,
// the scheduler and the session's worker share it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/download_item.h"
#include "core/known_url_set.h"
#include "core/ref_counted.h"
#include "core/states.h"
#include "platform/recursive_lock.h"
#include "platform/thread_annotations.h"
#include "settings/global_settings.h"
#include "settings/session_settings.h"
#include "settings/shared_value.h"

// A file the session saved before its worker of now began (in the run its journal tells of, or
// before a resume): the link conversion at its end counts it as saved.
struct EarlierSavedFile {
  std::string url;
  std::string finalUrl;
  std::string path;
  uint8_t kind = 0;  // SavedFiles::Kind
};

struct LogRecord {
  int32_t kind;      // LogKind
  std::time_t time;  // calendar time when appended
  int32_t stringId;  // MessageId
  std::string argument;
};

// The most entries one session's queue holds. Past it AddLink refuses links, and an Image Scan
// over a longer range is not built, so that a page of a million links or an endless generated
// site cannot take all memory.
inline constexpr size_t MaxQueuedEntries = 1'000'000;

// The most URLs too long to queue that one session logs. Past it such links are refused without
// a record, so that a page of a million of them cannot fill the log.
inline constexpr uint32_t MaxLoggedLongUrls = 1000;

class SessionJournal;

class CSession : public CRefCounted {
 public:
  using Lock = RecursiveLock;
  using Guard = RecursiveGuard;
  using Queue = std::vector<CDownloadItem*>;  // owns one reference per entry

  CSession();
  ~CSession() override;

  // Before the session is shared: type, a copy of the settings, the application's settings.
  void CopySettings(int32_t type, const SessionSettings& settings, GlobalSettings* global);
  // The first entries: the start page, or one entry per image number. False when the queue is
  // not empty, the type builds nothing, or an Image Scan's range holds more entries than the
  // queue limit (nothing is built then; the front ends check ImageRangeWithinLimit first).
  bool BuildQueue();

  void OnThreadStart();
  // m_strServer and m_strBasePath from where the start page is: its URL at the start, and each
  // redirection of the start entry, so that the outside rules judge from where it really is.
  void SetStartLocation(const std::string& url);
  void OnThreadEnd();
  void SetState(SessionState state);
  void Log(int32_t kind, int32_t stringId, const std::string& argument);

  // The first waiting entry from the head (with priorities in use, the first of the highest
  // priority), with a reference for the caller; empty when nothing waits.
  CRefHolder<CDownloadItem> TakeNextItem();
  // Puts broken entries with fewer than maxTries tries back to waiting; true when any moved.
  bool RescheduleBroken(int32_t maxTries);
  // Moves random waiting entries to the tail for budgetMs milliseconds, holding m_csQueue.
  void Randomize(uint32_t budgetMs);
  // An entry taken and not processed goes back to waiting, where TakeNextItem finds it again.
  void ReturnToWaiting(CDownloadItem& item);
  // The entries in flight, oldest first (the oldest is the entry in hand): a snapshot of
  // references, taken under m_csSession.
  std::vector<CRefHolder<CDownloadItem>> ActiveItems() const;
  // Aborts the open transfer of the entry in hand. The caller holds m_csSession. Always true.
  bool AbortCurrentItem(bool& aborted) REQUIRES(m_csSession);
  // The last two labels of the start URL's host: the ini section of the site overrides.
  std::string GetSiteKey() const;

  // Queue changes made by anyone but BuildQueue, AddLink and Randomize go through these, under
  // m_csQueue, so that TakeNextItem's cursor stays right.
  // foundOn: the entry whose page the link was found on (for the journal), when there is one.
  void AppendItem(CDownloadItem* item,
                  const CDownloadItem* foundOn = nullptr);  // takes over the caller's reference
  void EraseItem(size_t index);                             // releases the queue's reference
  void MoveItem(size_t from, size_t to);                    // to is the index after the move
  void NoteItemWaiting(size_t index);  // an entry at index became waiting again
  // The same for many entries at once, in one pass over the queue however many are picked.
  // Positions past the end and repeats are ignored.
  void EraseItems(std::vector<size_t> indices);  // releases the queue's references
  // The entries at these positions, in this order, become one block at the head or the tail;
  // the others keep their order.
  void GatherItems(const std::vector<size_t>& order, bool atHead);

  // The journal, where the session keeps one (KeepJournal): set before the session is shared.
  // The worker notes each committed entry, the fetch each kept or removed partial body.
  void JournalOutcome(const CDownloadItem& item);
  void JournalPartial(const CDownloadItem& item);
  void JournalPartialGone(const CDownloadItem& item);
  std::shared_ptr<SessionJournal> m_pJournal;
  // Only for sessions that convert links; the worker's (and a replay's).
  std::vector<EarlierSavedFile> m_earlierSaved GUARDED_BY(m_csQueue);
  // The ETags an earlier run of this session's URL and folder recorded, by URL (an update run
  // asks with them); null when there are none. Set before the session is shared.
  std::shared_ptr<const std::unordered_map<std::string, std::string>> m_pRecordedEtags;
  // The recorded ETag of a URL; null when there is none.
  const std::string* RecordedEtag(const std::string& url) const;
  // A closed session that still has entries to do and is offered to be continued (one rebuilt
  // from its journal at the program's start): the scheduler does not remove it.
  AtomicField<bool> m_bResumable = false;

  // The first link refused for the queue limit logs 173 once; later calls do nothing. Any thread.
  void NoteQueueLimitReached();
  // A URL longer than MaxUrlBytes was refused: logs 175 with its first 200 bytes and counts it
  // as skipped, for the first MaxLoggedLongUrls of the session. Any thread.
  void NoteUrlTooLong(const std::string& url);

  // Known-URL set, under m_csKnown.
  bool IsKnownUrl(const std::string& url) const;
  void AddKnownUrl(const std::string& url);
  size_t KnownUrlCount() const;

  // Log, under m_csLog: a copy of at most count records from index from on.
  std::vector<LogRecord> LogSnapshot(size_t from = 0, size_t count = SIZE_MAX) const;
  size_t LogSize() const;
  // The log of an earlier run of the session (its journal), before the session is shared.
  void RestoreLog(std::vector<LogRecord> records);

  const int32_t m_nId;
  AtomicField<SessionState> m_nState = SessionNew;
  AtomicField<int32_t> m_nShownState = -1;  // the views' own: the state as last drawn, -1 before
  AtomicField<bool> m_bStop = false;
  int32_t m_nType = SessionTemporary;
  GuardedString m_strUrl;
  GuardedString m_strImageUrl;
  GuardedString m_strImageFormat;
  AtomicField<int32_t> m_nImageFirst = 0;
  AtomicField<int32_t> m_nImageLast = 0;
  GuardedString m_strUser;
  GuardedString m_strPassword;

  Queue m_queue GUARDED_BY(m_csQueue);

  AtomicField<std::time_t> m_tStart = 0;
  AtomicField<std::time_t> m_tEnd = 0;
  AtomicField<uint64_t> m_nBytes = 0;
  AtomicField<int32_t> m_nDownloaded = 0;
  AtomicField<int32_t> m_nUpToDate = 0;  // existing files the server called current
  AtomicField<int32_t> m_nSkipped = 0;
  AtomicField<int32_t> m_nFailed = 0;
  GuardedString m_strServer;
  GuardedString m_strBasePath;
  // Where the start page's redirections led, once they led elsewhere (kept in the journal): a
  // continued session starts from there.
  GuardedString m_strResumedLocation;

  SessionSettings m_settings;
  GlobalSettings* m_pGlobal = nullptr;
  // The queue limit this session keeps: MaxQueuedEntries (tests lower it).
  AtomicField<size_t> m_nQueueLimit = MaxQueuedEntries;
  CDownloadItem* m_pCurrentItem GUARDED_BY(m_csSession) = nullptr;  // holds no reference
  // Taken by the worker and not yet processed, oldest first; the worker holds their references.
  std::vector<CDownloadItem*> m_inFlight GUARDED_BY(m_csSession);

  // Lock order: scheduler m_cs -> m_csSession -> m_csQueue -> m_csKnown -> m_csLog.
  mutable Lock m_csSession;
  mutable Lock m_csQueue;
  mutable Lock m_csKnown;
  mutable Lock m_csLog;

 private:
  KnownUrlSet m_knownUrls GUARDED_BY(m_csKnown);
  std::vector<LogRecord> m_log GUARDED_BY(m_csLog);
  size_t m_nFirstWaiting GUARDED_BY(m_csQueue) = 0;  // no entry before this index is waiting
  uint32_t m_nNextId GUARDED_BY(m_csQueue) = 0;      // the next queued entry's m_nId
  std::atomic<bool> m_bQueueLimitLogged{false};
  std::atomic<uint32_t> m_nLongUrlsLogged{0};
};

// The image template applied to one number: its one "%d" / "%0Nd" conversion becomes the number,
// "%%" a '%', and any other '%' stays as it is.
std::string FormatImageUrl(const std::string& format, int32_t n);

// The number of entries an Image Scan from first to last builds (0 when last is below first),
// and whether that fits a queue limit. The front ends refuse a longer range before building.
int64_t ImageRangeCount(int32_t first, int32_t last);
bool ImageRangeWithinLimit(int32_t first, int32_t last, size_t limit = MaxQueuedEntries);

// The session's DownloadPath as the mapping's base: trailing white space removed, '\' as the
// separator, ending in '\'. Nothing the mapping appends ever reaches back into it.
std::string DownloadFolder(const CSession& session);

// True while the session has an entry waiting, in flight, or broken with tries to spare.
bool HasWorkLeft(const CSession& session);

// True for a live session; a null or stale pointer gives false without being touched.
bool IsValidSession(const CSession* session);
