/*
 * Keeps a running scan session on disk as a stream of records and rebuilds the session from them
 * later. When writing, the Note methods of SessionJournal frame their records and pass them to
 * Write, which holds back the worker thread's records until a commit, a record from another thread
 * or the destructor sends them on. When reading, ReadJournalFile feeds the records to small
 * JournalVisitor classes that gather a summary, a key, partial bodies or ETags, or to Replayer,
 * which fills a CSession and settles it in Finish. Entry ids link the two sides, as each record
 * about an entry names it by id. Journals of one type, URL and download folder share a file name
 * stem made from JournalKey, and OpenJournals under g_openMutex tells which of them this process
 * is writing.
 */
#include "core/session_journal.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/download_item.h"
#include "core/session.h"
#include "platform/clock.h"
#include "platform/file_write.h"
#include "platform/paths.h"
#include "settings/field_checks.h"
#include "settings/setting_fields.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalExtension = ".ngj";

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Fills the text from the last digit back, four bits at a time, so the result is 16 characters
// with leading zeros: a key of 0x2A ends in "2a" after fourteen zeros. IsJournalFileName relies on
// that fixed width.
std::string HexKey(uint64_t key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i) {
    text[static_cast<size_t>(i)] = kDigits[key & 0xF];
    key >>= 4;
  }
  return text;
}

// The journals this process has open: a second session with the same key takes the next name
// even before the first has written a byte.
std::mutex g_openMutex;
// The caller must hold g_openMutex. The set is allocated once and not freed, so a journal
// destroyed late in process exit can still take its name out.
std::set<std::string>& OpenJournals() {
  static auto* open = new std::set<std::string>();
  return *open;
}

// An entry that will not be taken again (a retry aside): what the counts of a journal count.
bool IsProcessed(int32_t state) { return state >= ToInt(ItemDone) && state != ToInt(ItemBroken); }

// Gives 0 when the time cannot be read, which puts such a journal behind the dated ones where
// JournalsOfKey sorts the newest first.
int64_t ModifiedSeconds(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(path, error);
  if (error) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(time).time_since_epoch())
      .count();
}

// What a journal says of its session, gathered in one pass.
class SummaryReader : public JournalVisitor {
 public:
  void OnBegin(const JournalBegin& begin) override { m_begin = begin; }
  void OnEntry(const JournalEntry& entry) override {
    // An entry record only makes room for its id. The state stays 0 until an outcome arrives, and
    // an outcome already stored is left alone.
    if (entry.id >= m_states.size()) m_states.resize(static_cast<size_t>(entry.id) + 1, 0);
  }
  void OnOutcome(const JournalOutcome& outcome) override {
    // The id comes from the file and sets the size of the vector, so it is bounded before the
    // resize.
    if (outcome.id < kJournalMaxIds) {
      if (outcome.id >= m_states.size()) m_states.resize(static_cast<size_t>(outcome.id) + 1, 0);
      // A retried entry has several outcomes, and the last one read is the one that counts.
      m_states[outcome.id] = outcome.state;
    }
  }
  void OnRemoved(const JournalIds& removed) override {
    for (uint32_t id : removed.ids) m_removed.push_back(id);
  }
  void OnEnd(const JournalEnd& end) override { m_end = end; }
  // A session that went on after its End is open again. Without this reset, End followed by
  // Resumed would still be reported as finished.
  void OnResumed(int64_t) override { m_end.reset(); }
  void OnLog(const JournalLog&) override {}

  // Turns the gathered records into the summary. It moves m_begin out and sorts m_removed in
  // place, so it is meant to be called once, after the whole journal has been read.
  JournalSummary Summary(const std::string& path) {
    JournalSummary summary;
    summary.path = path;
    summary.begin = std::move(m_begin);
    // An Image Scan's numbered entries are not written: its range counts them.
    if (summary.begin.type == SessionImageScan) {
      // With a count of 500, ids 0 to 499 are given a place even if outcomes exist for just the
      // first 20, so the total shows 500 and not 20. A count of zero or less, or above
      // MaxQueuedEntries, adds nothing, which keeps a bad range from causing a huge allocation.
      const int64_t count = ImageRangeCount(summary.begin.imageFirst, summary.begin.imageLast);
      if (count > 0 && static_cast<uint64_t>(count) <= MaxQueuedEntries &&
          m_states.size() < static_cast<size_t>(count)) {
        m_states.resize(static_cast<size_t>(count), 0);
      }
    }
    // Sorted for the binary search below. An id that was removed twice does no harm, since only
    // its presence is tested.
    std::sort(m_removed.begin(), m_removed.end());
    for (size_t id = 0; id < m_states.size(); ++id) {
      if (std::binary_search(m_removed.begin(), m_removed.end(), static_cast<uint32_t>(id))) {
        continue;
      }
      ++summary.total;
      if (IsProcessed(m_states[id])) ++summary.processed;
    }
    // A journal without an End record, as a crash leaves it, is unfinished, and so is one whose
    // End says that work was left.
    summary.finished = m_end && m_end->finished;
    return summary;
  }

 private:
  JournalBegin m_begin;
  std::vector<int32_t> m_states;
  std::vector<uint32_t> m_removed;
  std::optional<JournalEnd> m_end;
};

// A journal's Begin alone.
class BeginReader : public JournalVisitor {
 public:
  void OnBegin(const JournalBegin& begin) override {
    m_begin.type = begin.type;
    m_begin.url = begin.url;
    m_begin.downloadFolder = begin.downloadFolder;
  }
  JournalBegin m_begin;
};

// The partial bodies a journal still names.
class PartialReader : public JournalVisitor {
 public:
  void OnPartial(const JournalPartial& partial) override { m_files[partial.id] = partial.file; }
  void OnPartialGone(uint32_t id) override { m_files.erase(id); }
  std::unordered_map<uint32_t, std::string> m_files;
};

// Compares the fields themselves, because two different sessions can share a hash and therefore a
// file name stem.
bool SameKey(const JournalBegin& a, const JournalBegin& b) {
  return a.type == b.type && a.url == b.url && a.downloadFolder == b.downloadFolder;
}

// A path a journal wrote, relative to folder with '/' separators, as a local path below folder
// ('\\'-separated as the mapping gives them); nullopt for anything that could lead out of it:
// an absolute path, an empty, "." or ".." segment, a drive or stream colon, a backslash, a
// control character. A partial body's must also carry that pattern's name.
std::optional<std::string> PathBelow(const std::string& folder, const std::string& relative,
                                     bool partial) {
  if (relative.empty() || relative.size() > 4096 || folder.empty()) return std::nullopt;
  if (relative.front() == '/') return std::nullopt;
  size_t start = 0;
  std::string_view last;
  // The bound includes relative.size() so that a trailing slash is caught: for "a/" the second
  // round starts at 2, finds an empty segment and refuses the path.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string_view segment = std::string_view(relative).substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    for (const char c : segment) {
      if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    last = segment;
    start = end + 1;
  }
  // After the loop, last is the file name. The test matters because DiscardFile deletes what a
  // partial record names: the name pattern keeps a journal from pointing it at an ordinary file in
  // the download folder.
  if (partial && !IsPartialFileName(last)) return std::nullopt;
  std::string local = folder;
  if (local.back() != '\\' && local.back() != '/') local += '\\';
  // With the folder "C:\dl", "img/a.png" becomes "C:\dl\img\a.png". The separators are the same on
  // every platform here; ToNativePath is applied where the file system is reached.
  for (const char c : relative) local += c == '/' ? '\\' : c;
  return local;
}

}  // namespace

// ---- where journals live ----

std::string JournalFolder() {
  fs::path folder;
#ifdef _WIN32
  // The wide form of the environment is read so that folder names outside the ANSI code page come
  // through whole.
  const wchar_t* state = _wgetenv(L"XDG_STATE_HOME");
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (state && *state) {
    folder = fs::path(state) / "netgarner";
  } else if (local && *local) {
    folder = fs::path(local) / "Netgarner";
  } else {
    folder = Utf8ToPath(GetHomeFolder()) / "AppData" / "Local" / "Netgarner";
  }
#else
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative value is ignored, as the XDG base directory rules ask. Otherwise the journals would
  // move with the working directory.
  if (state && *state == '/') {
    folder = fs::path(state) / "netgarner";
  } else {
    folder = Utf8ToPath(GetHomeFolder()) / ".local" / "state" / "netgarner";
  }
#endif
  folder /= "journals";
  return PathToUtf8(folder) + static_cast<char>(fs::path::preferred_separator);
}

// Accepts the names Create makes: 16 lower-case hex digits, then nothing or a dash with one to
// four digits, then the extension. "0123456789abcdef-12.ngj" passes, while a fifth digit after the
// dash or an upper-case hex digit fails. The four digits match Create's limit of 9999.
bool IsJournalFileName(const std::string& name) {
  if (name.size() < 16 + kJournalExtension.size()) return false;
  if (!std::all_of(name.begin(), name.begin() + 16, IsLowerHex)) return false;
  std::string_view rest = std::string_view(name).substr(16);
  if (rest.size() < kJournalExtension.size() ||
      rest.substr(rest.size() - kJournalExtension.size()) != kJournalExtension) {
    return false;
  }
  rest.remove_suffix(kJournalExtension.size());
  if (rest.empty()) return true;
  if (rest.front() != '-' || rest.size() < 2 || rest.size() > 5) return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Changing the order or the form of what is hashed changes the file names, and JournalsOfKey would
// no longer find journals written before.
uint64_t JournalKey(int32_t type, const std::string& url, const std::string& downloadFolder) {
  // FNV-1a: the key must be the same in every run, so no per-process hash will do.
  uint64_t hash = 0xcbf29ce484222325ull;
  const auto add = [&hash](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3ull;
    }
  };
  const char kind = static_cast<char>('0' + (type & 0x7));
  add(std::string_view(&kind, 1));
  add(url);
  // The zero byte marks where the URL ends. Without it, "ab" with "c" and "a" with "bc" would feed
  // the same bytes and get the same key.
  add(std::string_view("\0", 1));
  add(downloadFolder);
  return hash;
}

// Returns nullopt when the file cannot be read as a journal. The reason goes to error if the
// caller passed one, so a scan over many files can pass null and simply skip the bad ones.
std::optional<JournalSummary> ReadJournalSummary(const std::string& path, std::string* error) {
  SummaryReader reader;
  const JournalReadResult read = ReadJournalFile(path, reader);
  if (!read.ok) {
    if (error) *error = read.error;
    return std::nullopt;
  }
  JournalSummary summary = reader.Summary(path);
  summary.modified = ModifiedSeconds(ToNativePath(path));
  return summary;
}

namespace {

// Every journal in folder of the session with begin's key.
// Every journal in folder of the session with begin's key, but the one at skip.
std::vector<JournalSummary> JournalsOfKey(const std::string& folder, const JournalBegin& key,
                                          const std::string& skip = {}) {
  std::vector<JournalSummary> found;
  const std::string prefix = HexKey(JournalKey(key.type, key.url, key.downloadFolder));
  std::error_code error;
  for (fs::directory_iterator it(Utf8ToPath(folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = PathToUtf8(it->path().filename());
    if (name.compare(0, prefix.size(), prefix) != 0 || !IsJournalFileName(name)) continue;
    std::error_code kind;
    if (!it->is_regular_file(kind) || PathToUtf8(it->path()) == skip) continue;
    std::optional<JournalSummary> summary = ReadJournalSummary(PathToUtf8(it->path()), nullptr);
    if (summary && SameKey(summary->begin, key)) found.push_back(std::move(*summary));
  }
  std::sort(found.begin(), found.end(), [](const JournalSummary& a, const JournalSummary& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.path > b.path;
  });
  return found;
}

}  // namespace

std::vector<JournalSummary> UnfinishedJournals(const std::string& folder, int32_t type,
                                               const std::string& url,
                                               const std::string& downloadFolder) {
  JournalBegin key;
  key.type = type;
  key.url = url;
  key.downloadFolder = downloadFolder;
  std::vector<JournalSummary> journals = JournalsOfKey(folder, key);
  // Erasing keeps the order of the rest, so the caller still gets the newest journal first.
  std::erase_if(journals, [](const JournalSummary& s) { return s.finished; });
  return journals;
}

namespace {

// The URL and the last recorded ETag of every entry a journal saved.
class EtagReader : public JournalVisitor {
 public:
  void OnBegin(const JournalBegin& begin) override {
    if (begin.type == SessionHtmlScan) m_urls.push_back(begin.url);  // the start entry, id 0
  }
  void OnEntry(const JournalEntry& entry) override {
    if (entry.id == m_urls.size()) m_urls.push_back(entry.url);
  }
  void OnOutcome(const JournalOutcome& outcome) override {
    // An ETag counts only for an entry that was done and whose URL is known. An outcome without a
    // usable ETag leaves an earlier one for the same URL in place.
    if (outcome.id >= m_urls.size() || outcome.state != ToInt(ItemDone)) return;
    if (outcome.etag.empty() || outcome.etag.size() > 1024) return;
    m_etags[m_urls[outcome.id]] = outcome.etag;
  }
  std::vector<std::string> m_urls;
  std::unordered_map<std::string, std::string> m_etags;
};

}  // namespace

// Looks at the newest journal of the key only, finished or not, and does not merge older ones.
// Null stands for both "no journal" and "no ETags", so a caller has one case to test.
std::shared_ptr<const std::unordered_map<std::string, std::string>> RecordedEtags(
    const std::string& folder, const CSession& session, const std::string& downloadFolder) {
  JournalBegin key;
  key.type = session.m_nType;
  key.url = session.m_strUrl.Get();
  key.downloadFolder = downloadFolder;
  const std::vector<JournalSummary> journals = JournalsOfKey(folder, key);
  if (journals.empty()) return nullptr;
  EtagReader reader;
  (void)ReadJournalFile(journals.front().path, reader);
  if (reader.m_etags.empty()) return nullptr;
  return std::make_shared<const std::unordered_map<std::string, std::string>>(
      std::move(reader.m_etags));
}

// ---- writing ----

SessionJournal::SessionJournal(std::unique_ptr<JournalWriter> writer, std::string downloadFolder)
    : m_pWriter(std::move(writer)), m_strFolder(std::move(downloadFolder)) {
  std::lock_guard<std::mutex> lock(g_openMutex);
  OpenJournals().insert(m_pWriter->Path());
}

SessionJournal::~SessionJournal() {
  {
    RecursiveGuard pending(m_lock);
    // Records the worker wrote after its last commit are still waiting here, and they would be
    // lost if they were not written before the writer goes.
    if (!m_pending.empty()) m_pWriter->Write(m_pending);
  }
  std::lock_guard<std::mutex> lock(g_openMutex);
  OpenJournals().erase(m_pWriter->Path());
}

// Opens a new journal under the first free name and writes its Begin record. Returns null with
// error set if the writer cannot be opened or no name is free.
std::shared_ptr<SessionJournal> SessionJournal::Create(const CSession& session,
                                                       const std::string& folder,
                                                       const std::string& downloadFolder,
                                                       std::string& error) {
  JournalBegin begin;
  begin.type = session.m_nType;
  begin.url = session.m_strUrl.Get();
  begin.imageUrl = session.m_strImageUrl.Get();
  begin.imageFormat = session.m_strImageFormat.Get();
  begin.imageFirst = session.m_nImageFirst;
  begin.imageLast = session.m_nImageLast;
  begin.downloadFolder = downloadFolder;
  begin.user = session.m_strUser.Get();
  begin.created = static_cast<int64_t>(GetClock().Now());
  for (const SessionField& field : SessionProfileFields())
    begin.settings.push_back({field.name, FieldText(session.m_settings, field)});

  const fs::path native = Utf8ToPath(folder);
  std::error_code made;
  fs::create_directories(native, made);
  // A journal names the sites a user visits: the folder is the user's alone.
  fs::permissions(native, fs::perms::owner_all, fs::perm_options::replace, made);
  const std::string stem = HexKey(JournalKey(begin.type, begin.url, begin.downloadFolder));
  std::unique_ptr<JournalWriter> writer;
  {
    std::lock_guard<std::mutex> lock(g_openMutex);
    // The first journal of a key has the bare stem, the next ones "-2", "-3" and so on. A name
    // whose existence cannot be determined is treated as taken, so no file is opened over one that
    // might be there.
    for (int n = 1; n <= 9999 && !writer; ++n) {
      const std::string name = stem + (n == 1 ? std::string() : "-" + std::to_string(n)) +
                               std::string(kJournalExtension);
      const fs::path path = native / Utf8ToPath(name);
      std::error_code exists;
      if (fs::exists(path, exists) || exists) continue;
      const std::string text = PathToUtf8(path);
      if (OpenJournals().count(text)) continue;
      writer = JournalWriter::Open(text, 0, error);
      if (!writer) return nullptr;
    }
  }
  if (!writer) {
    error = "no free journal name in " + folder;
    return nullptr;
  }
  // The constructor locks g_openMutex, which is not recursive, so this has to come after the block
  // above has released it.
  std::shared_ptr<SessionJournal> journal(new SessionJournal(std::move(writer), downloadFolder));
  // The key is known here, and keeping it saves DiscardSuperseded from reading this file back at
  // the end.
  JournalBegin& key = journal->m_key.emplace();
  key.type = begin.type;
  key.url = begin.url;
  key.downloadFolder = begin.downloadFolder;
  std::string framed;
  AppendJournalRecord(framed, begin);
  journal->Write(framed);
  return journal;
}

// Reopens a journal with keep passed on to the writer and adds a Resumed record, which cancels an
// earlier End for SummaryReader. m_key stays empty until DiscardSuperseded needs it.
std::shared_ptr<SessionJournal> SessionJournal::Continue(const std::string& path, uint64_t keep,
                                                         const std::string& downloadFolder,
                                                         std::string& error) {
  std::unique_ptr<JournalWriter> writer = JournalWriter::Open(path, keep, error);
  if (!writer) return nullptr;
  std::shared_ptr<SessionJournal> journal(new SessionJournal(std::move(writer), downloadFolder));
  std::string framed;
  AppendJournalResumed(framed, static_cast<int64_t>(GetClock().Now()));
  journal->Write(framed);
  return journal;
}

const std::string& SessionJournal::Path() const { return m_pWriter->Path(); }

void SessionJournal::SetWorker(std::thread::id worker) { m_worker = worker; }

// Records reach the system at once, but those the worker writes while it processes an entry go
// together with the entry's outcome: the links its page admitted, its log lines. A crash loses
// the entries in flight either way, and an entry's records then stand or fall with it. Records
// of other threads (the user's commands) take the worker's waiting ones along, so the file keeps
// the order in which things happened.
void SessionJournal::Write(const std::string& framed, bool commit) {
  RecursiveGuard lock(m_lock);
  m_pending += framed;
  // The records stay in m_pending. A commit, or a write from any other thread, sends the whole
  // buffer in the order it was filled.
  if (!commit && std::this_thread::get_id() == m_worker.load()) return;
  m_pWriter->Write(m_pending);
  m_pending.clear();
}

void SessionJournal::NoteEntry(const CDownloadItem& item, const CDownloadItem* foundOn) {
  JournalEntry entry;
  entry.id = item.m_nId;
  // Stored as id + 1 so that 0 can mean "no page": a link found on entry 4 is written as 5, and
  // Replayer takes the 1 off again.
  entry.referer = foundOn ? foundOn->m_nId + 1 : 0;
  entry.level = item.m_nLevel;
  entry.file = item.m_bFile;
  entry.requisite = static_cast<uint8_t>(item.m_nRequisite);
  entry.url = item.m_strUrl;
  std::string framed;
  AppendJournalRecord(framed, entry);
  Write(framed);
}

// Writes the state, the file and the session's running totals in one committed record, which also
// carries out everything the worker has written since its last commit. The session's counters must
// already include this entry, because a cut-short one is subtracted again below.
void SessionJournal::NoteOutcome(const CDownloadItem& item, const CSession& session) {
  JournalOutcome outcome;
  outcome.id = item.m_nId;
  ItemState state = item.m_nState;
  // An entry that a stop cut short is to be done again, not skipped, when the session goes on;
  // so its skip is not counted either. So is one whose read the stop's abort ended as a failure.
  const ItemState ended = state;
  const bool cutShort =
      session.m_bStop && (ended == ItemSkipped || (ended == ItemFailed && item.m_bAborted));
  // States before ItemDone mean the entry was not completed, so they are all journaled as waiting
  // and a replay fetches the entry again.
  if (state < ItemDone || cutShort) state = ItemWaiting;
  outcome.state = ToInt(state);
  outcome.tries = item.m_nTries;
  outcome.bytes = item.m_nBytes;
  outcome.html = item.m_bHtml;
  if (state == ItemDone && !item.m_strLocalFile.empty()) {
    outcome.localFile = RelativePath(item.m_strLocalFile);
    // The size the file has on disk is what a resume checks it by.
    std::error_code error;
    const uintmax_t size = fs::file_size(ToNativePath(item.m_strLocalFile), error);
    if (!error) outcome.bytes = size;
  }
  {
    RecursiveGuard lock(m_lock);
    const auto answer = m_answers.find(item.m_nId);
    if (answer != m_answers.end()) {
      // Only a finished entry's answer is worth keeping.
      if (state == ItemDone) {
        outcome.finalUrl = std::move(answer->second.finalUrl);
        outcome.etag = std::move(answer->second.etag);
        outcome.lastModified = answer->second.lastModified;
        outcome.savedKind = answer->second.savedKind;
      }
      // Erased whatever the state, so that a later try of the same entry cannot pick up the answer
      // of this one.
      m_answers.erase(answer);
    }
  }
  outcome.counts.downloaded = session.m_nDownloaded;
  outcome.counts.upToDate = session.m_nUpToDate;
  // If a stop skipped this entry and the session counts 5 skipped, 4 is written. The entry will be
  // counted when it is processed again, and without the subtraction it would be counted twice.
  outcome.counts.skipped = session.m_nSkipped - (cutShort && ended == ItemSkipped ? 1 : 0);
  outcome.counts.failed = session.m_nFailed - (cutShort && ended == ItemFailed ? 1 : 0);
  outcome.counts.bytes = session.m_nBytes;
  std::string framed;
  AppendJournalRecord(framed, outcome);
  Write(framed, true);
}

// Only holds the answer in memory. It reaches the file with the entry's next NoteOutcome, so it
// must be given before that call; a second answer for the same id replaces the first.
void SessionJournal::NoteAnswer(const CDownloadItem& item, EntryAnswer answer) {
  RecursiveGuard lock(m_lock);
  m_answers[item.m_nId] = std::move(answer);
}

void SessionJournal::NoteLog(const LogRecord& record) {
  JournalLog log;
  log.kind = record.kind;
  log.time = static_cast<int64_t>(record.time);
  log.stringId = record.stringId;
  log.argument = record.argument;
  std::string framed;
  AppendJournalRecord(framed, log);
  Write(framed);
}

void SessionJournal::NoteRemoved(const std::vector<uint32_t>& ids) {
  if (ids.empty()) return;
  std::string framed;
  AppendJournalRecord(framed, JournalType::Removed, JournalIds{ids, false});
  Write(framed);
}

void SessionJournal::NoteMoved(const std::vector<uint32_t>& ids, bool atHead) {
  if (ids.empty()) return;
  std::string framed;
  AppendJournalRecord(framed, JournalType::Moved, JournalIds{ids, atHead});
  Write(framed);
}

void SessionJournal::NotePartial(const CDownloadItem& item) {
  const PartialBody* body = item.m_pPartial.get();
  if (!body) return;
  JournalPartial partial;
  partial.id = item.m_nId;
  partial.file = RelativePath(body->file);
  // RelativePath gives an empty text for a file outside the download folder or with a name the
  // reader would refuse. Such a body could not be found again, so it is not recorded.
  if (partial.file.empty()) return;
  partial.validator = body->validator;
  partial.total = body->total;
  std::string framed;
  AppendJournalRecord(framed, partial);
  Write(framed, true);  // on disk while the body goes on arriving
}

void SessionJournal::NotePartialGone(const CDownloadItem& item) {
  std::string framed;
  AppendJournalPartialGone(framed, item.m_nId);
  Write(framed);
}

void SessionJournal::NoteStartLocation(const std::string& url) {
  std::string framed;
  AppendJournalStartLocation(framed, url);
  Write(framed);
}

// Closes the run: writes the End record, lets go of the worker, syncs the file and, for a finished
// session, deletes the older journals of its key. That deletion comes last, so the End record is
// written before anything older is removed.
void SessionJournal::NoteEnd(const CSession& session) {
  JournalEnd end;
  // A stop may have cut the entry in hand short (it is journaled as waiting): a stopped session
  // is never called finished.
  end.finished = !session.m_bStop && !HasWorkLeft(session);
  {
    // The queue lock covers the counting and is released before Write takes m_lock, so the two are
    // not held together here.
    CSession::Guard queue(session.m_csQueue);
    end.total = static_cast<uint32_t>(session.m_queue.size());
    for (const CDownloadItem* item : session.m_queue)
      if (IsProcessed(ToInt(item->m_nState.Get()))) ++end.processed;
  }
  std::string framed;
  AppendJournalRecord(framed, end);
  Write(framed, true);
  // A default thread id matches no running thread, so from here on Write passes each record on at
  // once, whichever thread calls it.
  m_worker = std::thread::id();
  (void)m_pWriter->Sync();
  // A session that got to its end makes the older journals of its key pointless.
  if (end.finished) DiscardSuperseded();
}

// Deletes the other journals of this key, unfinished ones included, with the partial bodies they
// name. If this journal's own Begin cannot be read, nothing is deleted.
void SessionJournal::DiscardSuperseded() {
  if (!m_key) {
    // A continued journal: its own Begin tells the key.
    BeginReader reader;
    if (!ReadJournalFile(Path(), reader).ok) return;
    m_key = std::move(reader.m_begin);
  }
  // The skip in JournalsOfKey and the lookup in OpenJournals compare paths as text, so the folder
  // is taken from Path() to have the listed paths spelled the same way.
  const fs::path folder = Utf8ToPath(Path()).parent_path();
  for (const JournalSummary& other : JournalsOfKey(PathToUtf8(folder), *m_key, Path())) {
    {
      std::lock_guard<std::mutex> lock(g_openMutex);
      if (OpenJournals().count(other.path)) continue;  // another session of this run
    }
    DiscardFile(other.path);
  }
}

// Resolves the partial names against this journal's download folder. That fits the other journals
// too, since SameKey has already required the same folder. The bodies go first, because once the
// journal is deleted nothing names them any more. Failures to delete are ignored.
void SessionJournal::DiscardFile(const std::string& path) const {
  PartialReader partials;
  (void)ReadJournalFile(path, partials);
  for (const auto& [id, relative] : partials.m_files) {
    if (const std::optional<std::string> local = PartialPath(relative)) {
      std::error_code error;
      fs::remove(ToNativePath(*local), error);
    }
  }
  std::error_code error;
  fs::remove(Utf8ToPath(path), error);
}

void SessionJournal::Discard() { DiscardFile(Path()); }

// With the folder "C:\dl", "C:\dl\a\b.html" gives "a/b.html", while "C:\dl2\x" gives an empty text
// because the slash added to the base no longer matches. The comparison is case-sensitive.
std::string SessionJournal::RelativePath(const std::string& path) const {
  std::string base = m_strFolder;
  std::string local = path;
  std::replace(base.begin(), base.end(), '\\', '/');
  std::replace(local.begin(), local.end(), '\\', '/');
  if (base.empty() || base.back() != '/') base += '/';
  if (local.size() <= base.size() || local.compare(0, base.size(), base) != 0) return {};
  std::string relative = local.substr(base.size());
  // Tests the result with the same rules a replay applies, so a path that could not be read back
  // is not written in the first place.
  if (!LocalPath(relative)) return {};
  return relative;
}

std::optional<std::string> SessionJournal::LocalPath(const std::string& relative) const {
  return PathBelow(m_strFolder, relative, false);
}

std::optional<std::string> SessionJournal::PartialPath(const std::string& relative) const {
  return PathBelow(m_strFolder, relative, true);
}

// ---- replaying ----

namespace {

// Unlike IsProcessed this includes ItemBroken, so a broken entry is replayed as broken and not put
// back to waiting.
bool IsFinal(ItemState state) { return state >= ItemDone; }

// Rebuilds a session while the records arrive. OnBegin must succeed first: until then, and after
// any error it sets, the other handlers ignore their records. The index in m_items is the entry
// id, and entries are only ever added to it during the replay, so an id keeps its meaning even
// after its entry is moved or removed in the queue.
class Replayer : public JournalVisitor {
 public:
  explicit Replayer(CSession& session) : m_session(session) {}

  void OnBegin(const JournalBegin& begin) override {
    CSession& s = m_session;
    if (begin.type != SessionHtmlScan && begin.type != SessionImageScan) {
      m_error = "the journal holds no scan";
      return;
    }
    s.m_nType = begin.type;
    s.m_strUrl = begin.url;
    s.m_strImageUrl = begin.imageUrl;
    s.m_strImageFormat = begin.imageFormat;
    s.m_nImageFirst = begin.imageFirst;
    s.m_nImageLast = begin.imageLast;
    s.m_strUser = begin.user;
    // Each value as the profile would take it: a value out of its limits keeps the default.
    for (const JournalSetting& setting : begin.settings) {
      const SessionField* field = FindSessionField(setting.name);
      if (!field || !field->stored) continue;
      // A non-empty result is a complaint about the value, so the setting is passed over. Unknown
      // names and fields that are not stored are passed over as well.
      if (CheckFieldText(*field, setting.value)) continue;
      (void)SetFieldText(s.m_settings, *field, setting.value);
    }
    // Must follow the settings, which the session's folder is worked out from. The relative paths
    // in the journal are resolved below this folder, so the two have to agree before any is used.
    if (DownloadFolder(s) != begin.downloadFolder) {
      m_error = "the journal's download folder does not match its settings";
      return;
    }
    if (begin.url.empty() || begin.url.size() > MaxUrlBytes) {
      m_error = "the journal's start URL is unusable";
      return;
    }
    if (s.m_nType == SessionImageScan &&
        !ImageRangeWithinLimit(begin.imageFirst, begin.imageLast, s.m_nQueueLimit)) {
      m_error = "the journal's image range is too long";
      return;
    }
    m_folder = begin.downloadFolder;
    if (!s.BuildQueue()) {
      m_error = "the journal's session cannot be built";
      return;
    }
    CSession::Guard queue(s.m_csQueue);
    // Fixes the ids of the entries BuildQueue made: their place in the queue is their id, and
    // m_built marks where the journaled entries start.
    for (CDownloadItem* item : s.m_queue) m_items.emplace_back(item);
    m_built = m_items.size();
    // Set last, so an early return above leaves the replay unusable.
    m_begun = true;
  }

  void OnEntry(const JournalEntry& entry) override {
    if (!Usable()) return;
    // BuildQueue made the first entries again; a record of one of them only confirms it.
    if (entry.id < m_built) return;
    // A refused record does not lengthen m_items, so the ids after it do not match either and are
    // refused too. That keeps an entry from being filed under another one's id.
    if (entry.id != m_items.size()) return;  // out of order: damage, dropped
    if (entry.url.empty() || entry.url.size() > MaxUrlBytes || entry.level < 0) return;
    // Checked before the cast below, so the enum cannot receive a value past its last one.
    if (entry.requisite > static_cast<uint8_t>(RequisiteKind::Download)) return;
    // The value is id + 1, so it may equal the size: with 3 entries, 3 means m_items[2]. Anything
    // larger would name an entry that has not been read yet.
    if (entry.referer > m_items.size()) return;
    CSession& s = m_session;
    {
      CSession::Guard queue(s.m_csQueue);
      if (s.m_queue.size() >= s.m_nQueueLimit) return;
    }
    SharedText referer;
    if (entry.referer > 0) {
      CDownloadItem* page = m_items[entry.referer - 1].Get();
      if (page) referer = page->UrlAsReferer();
    }
    auto* item = new CDownloadItem();
    (void)item->Init(s, entry.url, referer, entry.file, entry.level);
    item->m_nRequisite = static_cast<RequisiteKind>(entry.requisite);
    s.AppendItem(item);
    s.AddKnownUrl(entry.url);
    m_items.emplace_back(item);
  }

  // Each accepted outcome replaces what earlier ones set for the entry. An unknown id or a state
  // outside the range from ItemWaiting to ItemBroken drops the whole record, its totals included.
  void OnOutcome(const JournalOutcome& outcome) override {
    CDownloadItem* item = Item(outcome.id);
    if (!item) return;
    if (outcome.state < ToInt(ItemWaiting) || outcome.state > ToInt(ItemBroken)) return;
    ItemState state = static_cast<ItemState>(outcome.state);
    if (!IsFinal(state)) state = ItemWaiting;
    item->m_nState = state;
    item->m_nTries = std::max<int16_t>(0, outcome.tries);
    item->m_nBytes = outcome.bytes;
    item->m_bHtml = outcome.html;
    item->m_strLocalFile.clear();
    if (state == ItemDone && !outcome.localFile.empty()) {
      if (std::optional<std::string> local = LocalOf(outcome.localFile)) {
        item->m_strLocalFile = std::move(*local);
      } else {
        item->m_nState = ItemWaiting;  // a file it cannot name is no file: fetched again
      }
    }
    // What the link conversion needs of a file saved to be converted (or linked to).
    if (outcome.savedKind > 0 && outcome.savedKind <= 3 && outcome.finalUrl.size() <= MaxUrlBytes)
      m_converted[outcome.id] = {outcome.finalUrl, static_cast<uint8_t>(outcome.savedKind - 1)};
    else
      m_converted.erase(outcome.id);
    // These are running totals, so the last outcome's values replace the earlier ones and are not
    // added up.
    m_counts = outcome.counts;
  }

  void OnLog(const JournalLog& log) override {
    if (!Usable()) return;
    m_log.push_back(
        LogRecord{log.kind, static_cast<std::time_t>(log.time), log.stringId, log.argument});
  }

  void OnRemoved(const JournalIds& removed) override {
    if (!Usable()) return;
    for (uint32_t id : removed.ids) {
      if (CDownloadItem* item = Item(id)) {
        // Only marks the entry; Finish takes all marked ones out of the queue in one call.
        item->m_bRemoved = true;
        m_anyRemoved = true;
      }
    }
  }

  void OnMoved(const JournalIds& moved) override {
    if (!Usable()) return;
    CSession& s = m_session;
    CSession::Guard queue(s.m_csQueue);
    std::unordered_map<const CDownloadItem*, size_t> position;
    // Maps items to queue positions once, so each id in the record is a single lookup. Unknown ids
    // are left out, and the others keep the order the record gives them.
    for (size_t i = 0; i < s.m_queue.size(); ++i) position[s.m_queue[i]] = i;
    std::vector<size_t> order;
    for (uint32_t id : moved.ids) {
      CDownloadItem* item = Item(id);
      if (!item) continue;
      const auto at = position.find(item);
      if (at != position.end()) order.push_back(at->second);
    }
    s.GatherItems(order, moved.atHead);
  }

  void OnPartial(const JournalPartial& partial) override {
    CDownloadItem* item = Item(partial.id);
    if (!item) return;
    // Cleared before the checks, so an unusable record leaves the entry with no partial body and
    // not with an outdated one.
    item->m_pPartial.reset();
    const std::optional<std::string> local = PartialOf(partial.file);
    if (!local || partial.validator.empty() || partial.total < 0) return;
    auto body = std::make_unique<PartialBody>();
    body->file = *local;
    body->validator = partial.validator;
    body->total = partial.total;
    item->m_pPartial = std::move(body);
  }

  void OnPartialGone(uint32_t id) override {
    if (CDownloadItem* item = Item(id)) item->m_pPartial.reset();
  }

  void OnStartLocation(const std::string& url) override {
    if (!Usable() || url.size() > MaxUrlBytes) return;
    m_session.m_strResumedLocation = url;
  }

  // The replayed session as it stands once every record is in.
  bool Finish(std::string& error) {
    if (!m_error.empty() || !m_begun) {
      error = m_error.empty() ? "the journal has no session" : m_error;
      return false;
    }
    CSession& s = m_session;
    if (m_anyRemoved) {
      CSession::Guard queue(s.m_csQueue);
      std::vector<size_t> positions;
      for (size_t i = 0; i < s.m_queue.size(); ++i) {
        if (s.m_queue[i]->m_bRemoved) positions.push_back(i);
      }
      s.EraseItems(std::move(positions));
    }
    // A finished entry counts only while its file stands as it was written (a page whose links
    // were converted has changed its size since: it only has to be there); anything a crash
    // left in flight is done again.
    {
      CSession::Guard queue(s.m_csQueue);
      for (size_t i = 0; i < s.m_queue.size(); ++i) {
        CDownloadItem* item = s.m_queue[i];
        if (item->m_nState != ItemDone || item->m_strLocalFile.empty()) continue;
        const auto converted = m_converted.find(item->m_nId);
        // Kind 0, journaled as 1, is a file that is not rewritten, so its size must match. With
        // 5000 bytes journaled and 4200 on disk, such an entry goes back to waiting, while one of
        // kind 1 or 2 stays done.
        const bool rewritten = converted != m_converted.end() && converted->second.kind != 0;
        std::error_code sizeError;
        const uintmax_t size =
            std::filesystem::file_size(ToNativePath(item->m_strLocalFile), sizeError);
        if (sizeError || (size != item->m_nBytes && !rewritten)) {
          item->m_nState = ItemWaiting;
          item->m_strLocalFile.clear();
          s.NoteItemWaiting(i);
        }
      }
      s.NoteItemWaiting(0);
    }
    // A partial body that is not there any more, or is too short to be worth asking for the
    // rest, is no partial body.
    {
      CSession::Guard queue(s.m_csQueue);
      for (CDownloadItem* item : s.m_queue) {
        if (!item->m_pPartial) continue;
        std::error_code statError;
        const fs::path native = ToNativePath(item->m_pPartial->file);
        // symlink_status does not follow links, so a link in place of the body is not accepted. On
        // an error the status is not that of a regular file, and the body is dropped as well.
        if (!fs::is_regular_file(fs::symlink_status(native, statError)) ||
            item->m_nState == ItemDone) {
          item->m_pPartial.reset();
        }
      }
    }
    {
      CSession::Guard queue(s.m_csQueue);
      for (const auto& [id, converted] : m_converted) {
        // The index is in range because OnOutcome adds an id only after finding its item. m_items
        // still holds entries that EraseItems took out of the queue, which is why m_bRemoved is
        // tested below.
        const CDownloadItem* item = m_items[id].Get();
        if (!item || item->m_bRemoved || item->m_nState != ItemDone || item->m_strLocalFile.empty())
          continue;
        s.m_earlierSaved.push_back(
            {item->m_strUrl, converted.finalUrl, item->m_strLocalFile, converted.kind});
      }
    }
    s.m_nDownloaded = m_counts.downloaded;
    s.m_nUpToDate = m_counts.upToDate;
    s.m_nSkipped = m_counts.skipped;
    s.m_nFailed = m_counts.failed;
    s.m_nBytes = m_counts.bytes;
    s.RestoreLog(std::move(m_log));
    // Drops the replay's own references, and with them the id lookup, so no record can be applied
    // after this.
    m_items.clear();
    return true;
  }

 private:
  bool Usable() const { return m_begun && m_error.empty(); }

  CDownloadItem* Item(uint32_t id) const {
    if (!Usable() || id >= m_items.size()) return nullptr;
    return m_items[id].Get();
  }

  std::optional<std::string> LocalOf(const std::string& relative) const {
    return LocalBelow(relative, false);
  }
  std::optional<std::string> PartialOf(const std::string& relative) const {
    return LocalBelow(relative, true);
  }
  std::optional<std::string> LocalBelow(const std::string& relative, bool partial) const {
    return PathBelow(m_folder, relative, partial);
  }

  CSession& m_session;
  std::string m_folder;
  std::string m_error;
  bool m_begun = false;
  bool m_anyRemoved = false;
  size_t m_built = 0;
  std::vector<CRefHolder<CDownloadItem>> m_items;  // by id; the replay's own references
  std::vector<LogRecord> m_log;
  JournalCounts m_counts;
  struct Converted {
    std::string finalUrl;
    uint8_t kind = 0;  // SavedFiles::Kind
  };
  std::map<uint32_t, Converted> m_converted;  // by id: files the link conversion rewrites
};

}  // namespace

namespace {

// Takes the reading as a parameter, so data in memory and a file share the same steps. On failure
// the session may be partly filled, since OnBegin writes straight into it. goodBytes is set once
// the reading succeeds, even if Finish then fails.
template <class Read>
bool Replay(CSession& session, Read read, uint64_t& goodBytes, std::string& error) {
  Replayer replayer(session);
  const JournalReadResult result = read(replayer);
  if (!result.ok) {
    error = result.error.empty() ? "not a journal" : result.error;
    return false;
  }
  goodBytes = result.goodBytes;
  return replayer.Finish(error);
}

}  // namespace

bool ReplayJournalData(CSession& session, std::string_view data, uint64_t& goodBytes,
                       std::string& error) {
  // The view is captured by value, but the bytes it points to must stay alive until this call
  // returns.
  return Replay(
      session, [data](JournalVisitor& visitor) { return ReadJournalData(data, visitor); },
      goodBytes, error);
}

bool ReplayJournal(CSession& session, const std::string& path, uint64_t& goodBytes,
                   std::string& error) {
  return Replay(
      session, [&path](JournalVisitor& visitor) { return ReadJournalFile(path, visitor); },
      goodBytes, error);
}
