// A session's journal: what a session did, written as it happens, so that a session cut short by
// a close, a crash or a lost power supply can be continued. One file per session, append-only:
// a sequence of records, each framed as
//
//   u32 length (of what follows the checksum), u32 CRC-32 (of those bytes), u8 type, payload
//
// all numbers little-endian, texts as a u32 length and the bytes. The first record of a file is
// a Begin. A reader stops at the first record that is cut short or fails its checksum: after a
// crash only the record being written when it came is lost, and a writer that continues a file
// first cuts it back to the end of its last whole record.
//
// A journal is outside input when read: the reader checks every length against what is there and
// against the limits below, and hands on only records it decoded whole. What the records mean
// (which entry an id names, whether a path stays inside the download folder) is judged by whoever
// replays them. The password of a session is never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recursive_lock.h"
#include "platform/thread_annotations.h"

enum class JournalType : uint8_t {
  Begin = 1,          // the session as it was set up
  Entry = 2,          // an entry admitted to the queue
  Outcome = 3,        // an entry's state as it was committed (the last one counts)
  Log = 4,            // a log record
  Removed = 5,        // entries taken out of the queue
  Moved = 6,          // entries gathered at the head or the tail of the queue
  Partial = 7,        // a body that broke off, kept to be continued
  PartialGone = 8,    // the kept body of an entry was removed
  StartLocation = 9,  // where the start page really is (its redirections)
  End = 10,           // the session closed
  Resumed = 11,       // the session was continued from here on
};

// The longest text and the most ids one record may hold; a record claiming more is damage.
inline constexpr uint32_t kJournalMaxText = 1u << 20;
inline constexpr uint32_t kJournalMaxIds = 1u << 22;
// The longest record (its length field) a reader accepts.
inline constexpr uint32_t kJournalMaxRecord = 1u << 24;
// The first bytes of a journal's Begin payload: a file without them is not a journal of ours.
inline constexpr std::string_view kJournalMagic = "NGJ1";

struct JournalSetting {
  std::string name;   // a session field's profile value name
  std::string value;  // as the profile writes it
};

struct JournalBegin {
  int32_t type = 0;  // SessionType
  std::string url;   // the session's m_strUrl (an Image Scan's template)
  std::string imageUrl;
  std::string imageFormat;
  int32_t imageFirst = 0;
  int32_t imageLast = 0;
  std::string downloadFolder;  // DownloadFolder(session) when it began: half of the key
  std::string user;            // never the password
  int64_t created = 0;         // seconds since 1970
  std::vector<JournalSetting> settings;
};

// Entries are numbered in the order they were admitted, from 0. An Image Scan's numbered entries
// are not written: they are the ids 0 to n-1 of its range, built again from the Begin.
struct JournalEntry {
  uint32_t id = 0;
  uint32_t referer = 0;  // 1 + the id of the page the link was found on; 0 for none
  int16_t level = 0;
  bool file = false;
  uint8_t requisite = 0;  // RequisiteKind
  std::string url;
};

// The session's counters as they stood after a commit: a resume goes on from the last ones.
struct JournalCounts {
  int32_t downloaded = 0;
  int32_t upToDate = 0;
  int32_t skipped = 0;
  int32_t failed = 0;
  uint64_t bytes = 0;
};

struct JournalOutcome {
  uint32_t id = 0;
  int32_t state = 0;  // ItemState
  int16_t tries = 0;
  uint64_t bytes = 0;
  bool html = false;
  // The saved file, relative to the download folder with '/' separators; empty when none.
  std::string localFile;
  uint8_t savedKind = 0;     // SavedFiles::Kind + 1 when it is to be converted; 0 when not
  std::string finalUrl;      // where a redirected answer came from; empty when it was not
  std::string etag;          // the answer's ETag; empty when none
  int64_t lastModified = 0;  // the answer's Last-Modified, seconds since 1970; 0 when none
  JournalCounts counts;
};

struct JournalLog {
  int32_t kind = 0;  // LogKind
  int64_t time = 0;
  int32_t stringId = 0;
  std::string argument;
};

// Removed and Moved.
struct JournalIds {
  std::vector<uint32_t> ids;
  bool atHead = false;  // Moved: gathered at the head (else the tail), in this order
};

struct JournalPartial {
  uint32_t id = 0;
  std::string file;       // relative to the download folder with '/' separators
  std::string validator;  // the ETag, else the Last-Modified text, as the server sent it
  int64_t total = 0;      // the whole body's length as announced; 0 when none was
};

struct JournalEnd {
  bool finished = false;   // no entry was left waiting or broken with tries to spare
  uint32_t processed = 0;  // entries with a final state
  uint32_t total = 0;      // entries in the queue
};

// What a reader hands on, in file order. Each handler sees one whole, checked record.
class JournalVisitor {
 public:
  virtual ~JournalVisitor() = default;
  virtual void OnBegin(const JournalBegin&) {}
  virtual void OnEntry(const JournalEntry&) {}
  virtual void OnOutcome(const JournalOutcome&) {}
  virtual void OnLog(const JournalLog&) {}
  virtual void OnRemoved(const JournalIds&) {}
  virtual void OnMoved(const JournalIds&) {}
  virtual void OnPartial(const JournalPartial&) {}
  virtual void OnPartialGone(uint32_t) {}
  virtual void OnStartLocation(const std::string&) {}
  virtual void OnEnd(const JournalEnd&) {}
  virtual void OnResumed(int64_t) {}
};

struct JournalReadResult {
  bool ok = false;         // a journal of ours: its first record is a whole Begin
  uint64_t goodBytes = 0;  // the end of the last whole record
  bool tornTail = false;   // bytes after it that are no whole record (dropped)
  uint64_t records = 0;
  std::string error;  // why it is not a journal, or what cut it short
};

// Decodes a journal held in memory. Never throws (out of memory ends the read as damage).
JournalReadResult ReadJournalData(std::string_view data, JournalVisitor& visitor);
// Reads the file at path (UTF-8); a file that cannot be read gives ok false and its reason.
JournalReadResult ReadJournalFile(const std::string& path, JournalVisitor& visitor);

// Encodes one record, framed, appended to out.
void AppendJournalRecord(std::string& out, const JournalBegin& r);
void AppendJournalRecord(std::string& out, const JournalEntry& r);
void AppendJournalRecord(std::string& out, const JournalOutcome& r);
void AppendJournalRecord(std::string& out, const JournalLog& r);
void AppendJournalRecord(std::string& out, JournalType removedOrMoved, const JournalIds& r);
void AppendJournalRecord(std::string& out, const JournalPartial& r);
void AppendJournalPartialGone(std::string& out, uint32_t id);
void AppendJournalStartLocation(std::string& out, const std::string& url);
void AppendJournalRecord(std::string& out, const JournalEnd& r);
void AppendJournalResumed(std::string& out, int64_t time);

// CRC-32 (the one of zip and PNG) of data.
uint32_t JournalChecksum(std::string_view data);

// Appends records to one journal file, from any thread: each record is written whole and handed
// to the system at once (flushed, not synced); Sync makes everything durable. After a failed
// write it writes nothing more (Failed() tells), so a journal never holds a record after a gap.
class JournalWriter {
 public:
  // Creates path (or empties it) when keep is 0; otherwise opens it and cuts it back to keep
  // bytes, the end of its last whole record, and appends from there. Null with error set when
  // the file cannot be opened.
  static std::unique_ptr<JournalWriter> Open(const std::string& path, uint64_t keep,
                                             std::string& error);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // One framed record or more, as AppendJournalRecord made them.
  void Write(std::string_view framed);
  bool Sync();
  bool Failed() const;
  const std::string& Path() const { return m_strPath; }
  // Why the first failed write failed.
  std::string Error() const;

 private:
  JournalWriter(std::string path, std::FILE* file);

  const std::string m_strPath;
  mutable RecursiveLock m_lock;
  std::FILE* m_pFile GUARDED_BY(m_lock);
  bool m_bFailed GUARDED_BY(m_lock) = false;
  std::string m_strError GUARDED_BY(m_lock);
};
