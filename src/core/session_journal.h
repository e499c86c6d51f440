// The journal of one running session: the session calls it as entries are admitted, committed,
// removed or moved and as its log grows, and it writes the records (journal.h). It also finds the
// journals of earlier runs and rebuilds a session from one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/download_item.h"
#include "core/journal.h"
#include "platform/recursive_lock.h"
#include "platform/thread_annotations.h"

class CDownloadItem;
class CSession;
struct LogRecord;

// ${XDG_STATE_HOME}/netgarner/journals/ where XDG_STATE_HOME is set, else on Windows
// %LOCALAPPDATA%\Netgarner\journals\, elsewhere ~/.local/state/netgarner/journals/. Ends in the
// separator; not created here.
std::string JournalFolder();

// True for exactly the names the journals are written under: 16 lower-case hex digits (the key),
// optionally "-" and a number of up to 4 digits, then ".ngj".
bool IsJournalFileName(const std::string& name);

// The key of a session: its type, start URL and download folder.
uint64_t JournalKey(int32_t type, const std::string& url, const std::string& downloadFolder);

// What a journal says of the session it holds, read from the file (ReadJournalSummary).
struct JournalSummary {
  std::string path;
  JournalBegin begin;
  bool finished = false;   // its last End says nothing was left; false when it has no End
  uint32_t processed = 0;  // entries with a final state
  uint32_t total = 0;      // entries in the queue
  int64_t modified = 0;    // the file's time, for the newest first
};
std::optional<JournalSummary> ReadJournalSummary(const std::string& path, std::string* error);

// The journals in folder of the session with this key whose last End does not say finished,
// newest first.
std::vector<JournalSummary> UnfinishedJournals(const std::string& folder, int32_t type,
                                               const std::string& url,
                                               const std::string& downloadFolder);

// The ETags the newest journal in folder of the session's key recorded for the files it saved,
// by URL; null when there is no such journal or it recorded none.
std::shared_ptr<const std::unordered_map<std::string, std::string>> RecordedEtags(
    const std::string& folder, const CSession& session, const std::string& downloadFolder);

class SessionJournal {
 public:
  // A new journal in folder for the session as it is set up (its type, URL, settings and
  // download folder): a free name for the session's key, so that two sessions with one key in
  // one run get a file each. Writes the Begin. Null with error set when it cannot be made.
  static std::shared_ptr<SessionJournal> Create(const CSession& session, const std::string& folder,
                                                const std::string& downloadFolder,
                                                std::string& error);
  // Continues the journal at path, cut back to keep bytes (the end of its last whole record):
  // writes a Resumed record. Null with error set when it cannot be opened.
  static std::shared_ptr<SessionJournal> Continue(const std::string& path, uint64_t keep,
                                                  const std::string& downloadFolder,
                                                  std::string& error);

  ~SessionJournal();
  SessionJournal(const SessionJournal&) = delete;
  SessionJournal& operator=(const SessionJournal&) = delete;

  const std::string& Path() const;
  // A write failed: nothing after it was written. Error() says why.
  bool Failed() const { return m_pWriter->Failed(); }
  std::string Error() const { return m_pWriter->Error(); }

  void NoteEntry(const CDownloadItem& item, const CDownloadItem* foundOn);
  // What the entry's answer said (its ETag, Last-Modified, final URL, and how its file is
  // converted), kept until its outcome is noted. The worker's, while it processes the entry.
  void NoteAnswer(const CDownloadItem& item, EntryAnswer answer);
  // The entry's state, tries, bytes and file as they stand, and the session's counts. An entry
  // that a stop of the session cut short is written as waiting: it is done again on a resume.
  void NoteOutcome(const CDownloadItem& item, const CSession& session);
  void NoteLog(const LogRecord& record);
  void NoteRemoved(const std::vector<uint32_t>& ids);
  void NoteMoved(const std::vector<uint32_t>& ids, bool atHead);
  // The entry's kept partial body (m_pPartial), or that it is gone.
  void NotePartial(const CDownloadItem& item);
  void NotePartialGone(const CDownloadItem& item);
  void NoteStartLocation(const std::string& url);
  // The session closed: its End, then everything made durable.
  void NoteEnd(const CSession& session);

  // A local path below the download folder as the journal writes it (relative, '/'); empty for
  // a path that is not below it.
  std::string RelativePath(const std::string& path) const;
  // A path the journal wrote, back below the download folder; nullopt when it is absolute,
  // names "..", a drive or anything else that could lead out of the folder.
  std::optional<std::string> LocalPath(const std::string& relative) const;

  // A kept partial body's path the journal wrote: as LocalPath, and only for a name of the
  // partial bodies' own pattern (IsPartialFileName).
  std::optional<std::string> PartialPath(const std::string& relative) const;

  // The session's worker from now on (its records wait for the entry's outcome).
  void SetWorker(std::thread::id worker);

  // Removes the journal and the partial bodies it names that are still there.
  void Discard();

 private:
  void DiscardSuperseded();
  void DiscardFile(const std::string& path) const;
  SessionJournal(std::unique_ptr<JournalWriter> writer, std::string downloadFolder);
  void Write(const std::string& framed, bool commit = false);

  std::unique_ptr<JournalWriter> m_pWriter;
  const std::string m_strFolder;
  std::optional<JournalBegin> m_key;  // type, URL and download folder; the worker's
  std::atomic<std::thread::id> m_worker{};
  mutable RecursiveLock m_lock;
  std::unordered_map<uint32_t, EntryAnswer> m_answers GUARDED_BY(m_lock);
  std::string m_pending GUARDED_BY(m_lock);  // the worker's records since its last commit
};

// Rebuilds a session from its journal: the session holds only the defaults CopySettings gave it
// and is not yet queued or shared. The journal's Begin sets it up (type, URLs, user name, every
// setting the limits accept); its first entries are built, then every record is replayed: entries
// admitted with their levels and referers, states and files, the known set, the log, the
// counters, removals and moves, the partial bodies and the start page's location. Finished
// entries whose file is gone or has another size (a converted page only has to be there), and
// entries in flight, wait again.
// Paths that would lead out of the download folder and ids that name no entry are dropped. False
// with error set when the file is no journal of ours.
bool ReplayJournal(CSession& session, const std::string& path, uint64_t& goodBytes,
                   std::string& error);
// The same for a journal held in memory (the fuzz target's way in).
bool ReplayJournalData(CSession& session, std::string_view data, uint64_t& goodBytes,
                       std::string& error);
