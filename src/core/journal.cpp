// The journal's records on the disk. Every record is
//
//   u32 length  the bytes of type and payload (1 to kJournalMaxRecord)
//   u32 crc     CRC-32 of those same bytes
//   u8  type    JournalType
//   payload
//
// Numbers are fixed-width little-endian (i16, i32, i64, u32, u64); a bool is one byte, 0 or 1;
// a text is a u32 length and its bytes (at most kJournalMaxText); an id list is a u32 count (at
// most kJournalMaxIds) and the ids. The payloads, field by field:
//
//   Begin          "NGJ1", u32 version (1), i32 type, text url, text imageUrl, text imageFormat,
//                  i32 imageFirst, i32 imageLast, text downloadFolder, text user, i64 created,
//                  u32 count, then count times (text name, text value)
//   Entry          u32 id, u32 referer, i16 level, bool file, u8 requisite, text url
//   Outcome        u32 id, i32 state, i16 tries, u64 bytes, bool html, text localFile,
//                  u8 savedKind, text finalUrl, text etag, i64 lastModified,
//                  i32 downloaded, i32 upToDate, i32 skipped, i32 failed, u64 bytes (counts)
//   Log            i32 kind, i64 time, i32 stringId, text argument
//   Removed        ids
//   Moved          ids, bool atHead
//   Partial        u32 id, text file, text validator, i64 total
//   PartialGone    u32 id
//   StartLocation  text url
//   End            bool finished, u32 processed, u32 total
//   Resumed        i64 time
//
// A payload decodes exactly: a record with bytes left over is damage, so one set of values has
// one encoding. The writer never makes a record the reader would refuse: a longer text is cut
// to kJournalMaxText, a longer id list goes into several records, and a Begin keeps the settings
// that fit.
#include "core/journal.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

#include "platform/append_file.h"
#include "platform/file_write.h"
#include "platform/paths.h"

namespace {

constexpr uint32_t kVersion = 1;
constexpr size_t kHeader = 8;  // length and checksum
// A journal file above this is refused unread.
constexpr uint64_t kMaxFileBytes = uint64_t{2} << 30;
// The most ids one Removed or Moved record carries: as many as fit in the longest record.
constexpr uint32_t kIdsPerRecord =
    std::min<uint32_t>(kJournalMaxIds, (kJournalMaxRecord - 1 - 4 - 1) / 4);

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// ---- encoding ----

class Encoder {
 public:
  // Starts a record of type at the end of out; Finish frames it.
  Encoder(std::string& out, JournalType type) : m_out(out), m_start(out.size()) {
    m_out.append(kHeader, '\0');
    U8(static_cast<uint8_t>(type));
  }

  void U8(uint8_t v) { m_out.push_back(static_cast<char>(v)); }
  void Bool(bool v) { U8(v ? 1 : 0); }
  void U16(uint16_t v) { Fixed(v, 2); }
  void U32(uint32_t v) { Fixed(v, 4); }
  void U64(uint64_t v) { Fixed(v, 8); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
  void Text(std::string_view v) {
    if (v.size() > kJournalMaxText) v = v.substr(0, kJournalMaxText);
    U32(static_cast<uint32_t>(v.size()));
    m_out.append(v);
  }

  void Finish() {
    const size_t length = m_out.size() - m_start - kHeader;
    const uint32_t crc = JournalChecksum(std::string_view(m_out).substr(m_start + kHeader, length));
    Put(m_start, static_cast<uint32_t>(length));
    Put(m_start + 4, crc);
  }

 private:
  void Fixed(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) m_out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void Put(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) m_out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

  std::string& m_out;
  const size_t m_start;
};

size_t TextBytes(const std::string& text) {
  return 4 + std::min<size_t>(text.size(), kJournalMaxText);
}

void AppendIds(std::string& out, JournalType type, const uint32_t* ids, size_t count, bool atHead) {
  Encoder e(out, type);
  e.U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) e.U32(ids[i]);
  if (type == JournalType::Moved) e.Bool(atHead);
  e.Finish();
}

// ---- decoding ----

// Reads one payload; the first fault sticks and says what it was.
class Decoder {
 public:
  explicit Decoder(std::string_view payload) : m_data(payload) {}

  bool Failed() const { return !m_strFault.empty(); }
  const std::string& Fault() const { return m_strFault; }
  // True when the payload was read to its last byte, and nothing failed.
  bool Done() {
    if (!Failed() && m_pos != m_data.size()) Fail("bytes left over");
    return !Failed();
  }
  size_t Left() const { return m_data.size() - m_pos; }

  uint8_t U8() { return static_cast<uint8_t>(Fixed(1)); }
  bool Bool() {
    const uint8_t v = U8();
    if (v > 1) Fail("a yes/no byte of " + std::to_string(v));
    return v == 1;
  }
  uint16_t U16() { return static_cast<uint16_t>(Fixed(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Fixed(4)); }
  uint64_t U64() { return Fixed(8); }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int64_t I64() { return static_cast<int64_t>(U64()); }
  std::string Text() {
    const uint32_t n = U32();
    if (Failed()) return {};
    if (n > kJournalMaxText) {
      Fail("a text of " + std::to_string(n) + " bytes");
      return {};
    }
    if (n > Left()) {
      Fail("a text past the record's end");
      return {};
    }
    std::string text(m_data.substr(m_pos, n));
    m_pos += n;
    return text;
  }
  std::vector<uint32_t> Ids() {
    const uint32_t n = U32();
    std::vector<uint32_t> ids;
    if (Failed()) return ids;
    if (n > kJournalMaxIds) {
      Fail(std::to_string(n) + " ids");
      return ids;
    }
    if (n > Left() / 4) {
      Fail("ids past the record's end");
      return ids;
    }
    ids.reserve(n);
    for (uint32_t i = 0; i < n; ++i) ids.push_back(U32());
    return ids;
  }
  void Fail(std::string fault) {
    if (m_strFault.empty()) m_strFault = std::move(fault);
  }

 private:
  uint64_t Fixed(size_t bytes) {
    if (Failed()) return 0;
    if (Left() < bytes) {
      Fail("a number past the record's end");
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i)
      v |= uint64_t{static_cast<unsigned char>(m_data[m_pos + i])} << (8 * i);
    m_pos += bytes;
    return v;
  }

  std::string_view m_data;
  size_t m_pos = 0;
  std::string m_strFault;
};

uint32_t ReadU32(std::string_view data, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(data[at + i])} << (8 * i);
  return v;
}

// The Begin's fields after its magic and version.
void DecodeBegin(Decoder& d, JournalBegin& r) {
  r.type = d.I32();
  r.url = d.Text();
  r.imageUrl = d.Text();
  r.imageFormat = d.Text();
  r.imageFirst = d.I32();
  r.imageLast = d.I32();
  r.downloadFolder = d.Text();
  r.user = d.Text();
  r.created = d.I64();
  const uint32_t count = d.U32();
  // Each setting takes at least its two lengths: a count beyond that is damage, not a loop.
  if (!d.Failed() && count > d.Left() / 8) d.Fail(std::to_string(count) + " settings");
  for (uint32_t i = 0; i < count && !d.Failed(); ++i) {
    JournalSetting s;
    s.name = d.Text();
    s.value = d.Text();
    r.settings.push_back(std::move(s));
  }
}

// Decodes one payload of type and hands it on; false with fault set when it does not decode.
bool Dispatch(JournalType type, std::string_view payload, JournalVisitor& visitor,
              std::string& fault) {
  Decoder d(payload);
  switch (type) {
    case JournalType::Begin: {
      // A Begin is only ever the first record; that one is read by ReadJournalData itself.
      fault = "a second Begin record";
      return false;
    }
    case JournalType::Entry: {
      JournalEntry r;
      r.id = d.U32();
      r.referer = d.U32();
      r.level = d.I16();
      r.file = d.Bool();
      r.requisite = d.U8();
      r.url = d.Text();
      if (!d.Done()) break;
      visitor.OnEntry(r);
      return true;
    }
    case JournalType::Outcome: {
      JournalOutcome r;
      r.id = d.U32();
      r.state = d.I32();
      r.tries = d.I16();
      r.bytes = d.U64();
      r.html = d.Bool();
      r.localFile = d.Text();
      r.savedKind = d.U8();
      r.finalUrl = d.Text();
      r.etag = d.Text();
      r.lastModified = d.I64();
      r.counts.downloaded = d.I32();
      r.counts.upToDate = d.I32();
      r.counts.skipped = d.I32();
      r.counts.failed = d.I32();
      r.counts.bytes = d.U64();
      if (!d.Done()) break;
      visitor.OnOutcome(r);
      return true;
    }
    case JournalType::Log: {
      JournalLog r;
      r.kind = d.I32();
      r.time = d.I64();
      r.stringId = d.I32();
      r.argument = d.Text();
      if (!d.Done()) break;
      visitor.OnLog(r);
      return true;
    }
    case JournalType::Removed:
    case JournalType::Moved: {
      JournalIds r;
      r.ids = d.Ids();
      if (type == JournalType::Moved) r.atHead = d.Bool();
      if (!d.Done()) break;
      if (type == JournalType::Moved) {
        visitor.OnMoved(r);
      } else {
        visitor.OnRemoved(r);
      }
      return true;
    }
    case JournalType::Partial: {
      JournalPartial r;
      r.id = d.U32();
      r.file = d.Text();
      r.validator = d.Text();
      r.total = d.I64();
      if (!d.Done()) break;
      visitor.OnPartial(r);
      return true;
    }
    case JournalType::PartialGone: {
      const uint32_t id = d.U32();
      if (!d.Done()) break;
      visitor.OnPartialGone(id);
      return true;
    }
    case JournalType::StartLocation: {
      const std::string url = d.Text();
      if (!d.Done()) break;
      visitor.OnStartLocation(url);
      return true;
    }
    case JournalType::End: {
      JournalEnd r;
      r.finished = d.Bool();
      r.processed = d.U32();
      r.total = d.U32();
      if (!d.Done()) break;
      visitor.OnEnd(r);
      return true;
    }
    case JournalType::Resumed: {
      const int64_t time = d.I64();
      if (!d.Done()) break;
      visitor.OnResumed(time);
      return true;
    }
    default:
      fault = "a record of unknown type " + std::to_string(static_cast<unsigned>(type));
      return false;
  }
  fault = "a malformed record (" + d.Fault() + ")";
  return false;
}

// Checks the frame of the record at `at`: its payload (type byte and on) in record, or false
// with fault set.
bool Frame(std::string_view data, size_t at, std::string_view& record, std::string& fault) {
  const size_t left = data.size() - at;
  if (left < kHeader) {
    fault = "a record cut short";
    return false;
  }
  const uint32_t length = ReadU32(data, at);
  if (length == 0 || length > kJournalMaxRecord) {
    fault = "a record of impossible length " + std::to_string(length);
    return false;
  }
  if (length > left - kHeader) {
    fault = "a record cut short";
    return false;
  }
  record = data.substr(at + kHeader, length);
  if (JournalChecksum(record) != ReadU32(data, at + 4)) {
    fault = "a record failing its checksum";
    return false;
  }
  return true;
}

// The first record: a Begin of our magic and version, decoded whole. An empty result means ok;
// otherwise the error.
std::string ReadBegin(std::string_view data, size_t& end, JournalVisitor& visitor) {
  std::string_view record;
  std::string fault;
  if (!Frame(data, 0, record, fault)) return "not a journal";
  if (static_cast<JournalType>(static_cast<uint8_t>(record[0])) != JournalType::Begin ||
      record.substr(1, kJournalMagic.size()) != kJournalMagic)
    return "not a journal";
  Decoder d(record.substr(1 + kJournalMagic.size()));
  const uint32_t version = d.U32();
  if (d.Failed()) return "not a journal";
  if (version != kVersion) return "unknown journal version " + std::to_string(version);
  JournalBegin r;
  DecodeBegin(d, r);
  if (!d.Done()) return "not a journal: a malformed Begin record (" + d.Fault() + ")";
  visitor.OnBegin(r);
  end = kHeader + record.size();
  return {};
}

}  // namespace

uint32_t JournalChecksum(std::string_view data) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char ch : data) c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void AppendJournalRecord(std::string& out, const JournalBegin& r) {
  Encoder e(out, JournalType::Begin);
  out.append(kJournalMagic);
  e.U32(kVersion);
  e.I32(r.type);
  e.Text(r.url);
  e.Text(r.imageUrl);
  e.Text(r.imageFormat);
  e.I32(r.imageFirst);
  e.I32(r.imageLast);
  e.Text(r.downloadFolder);
  e.Text(r.user);
  e.I64(r.created);
  // The settings that fit in one record (all of them, unless texts were absurdly long).
  size_t room = kJournalMaxRecord - 1 - kJournalMagic.size() - 4 - 4 - TextBytes(r.url) -
                TextBytes(r.imageUrl) - TextBytes(r.imageFormat) - 4 - 4 -
                TextBytes(r.downloadFolder) - TextBytes(r.user) - 8 - 4;
  size_t count = 0;
  for (const JournalSetting& s : r.settings) {
    const size_t bytes = TextBytes(s.name) + TextBytes(s.value);
    if (bytes > room) break;
    room -= bytes;
    ++count;
  }
  e.U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    e.Text(r.settings[i].name);
    e.Text(r.settings[i].value);
  }
  e.Finish();
}

void AppendJournalRecord(std::string& out, const JournalEntry& r) {
  Encoder e(out, JournalType::Entry);
  e.U32(r.id);
  e.U32(r.referer);
  e.I16(r.level);
  e.Bool(r.file);
  e.U8(r.requisite);
  e.Text(r.url);
  e.Finish();
}

void AppendJournalRecord(std::string& out, const JournalOutcome& r) {
  Encoder e(out, JournalType::Outcome);
  e.U32(r.id);
  e.I32(r.state);
  e.I16(r.tries);
  e.U64(r.bytes);
  e.Bool(r.html);
  e.Text(r.localFile);
  e.U8(r.savedKind);
  e.Text(r.finalUrl);
  e.Text(r.etag);
  e.I64(r.lastModified);
  e.I32(r.counts.downloaded);
  e.I32(r.counts.upToDate);
  e.I32(r.counts.skipped);
  e.I32(r.counts.failed);
  e.U64(r.counts.bytes);
  e.Finish();
}

void AppendJournalRecord(std::string& out, const JournalLog& r) {
  Encoder e(out, JournalType::Log);
  e.I32(r.kind);
  e.I64(r.time);
  e.I32(r.stringId);
  e.Text(r.argument);
  e.Finish();
}

// A list longer than one record holds goes into several. Gathered at the head, the last part
// is written first, so that each part put in front of it leaves the whole list in its order.
void AppendJournalRecord(std::string& out, JournalType removedOrMoved, const JournalIds& r) {
  if (removedOrMoved != JournalType::Removed && removedOrMoved != JournalType::Moved) return;
  const size_t n = r.ids.size();
  if (n <= kIdsPerRecord) {
    AppendIds(out, removedOrMoved, r.ids.data(), n, r.atHead);
    return;
  }
  const size_t parts = (n + kIdsPerRecord - 1) / kIdsPerRecord;
  const bool reverse = removedOrMoved == JournalType::Moved && r.atHead;
  for (size_t k = 0; k < parts; ++k) {
    const size_t part = reverse ? parts - 1 - k : k;
    const size_t first = part * kIdsPerRecord;
    AppendIds(out, removedOrMoved, r.ids.data() + first, std::min<size_t>(kIdsPerRecord, n - first),
              r.atHead);
  }
}

void AppendJournalRecord(std::string& out, const JournalPartial& r) {
  Encoder e(out, JournalType::Partial);
  e.U32(r.id);
  e.Text(r.file);
  e.Text(r.validator);
  e.I64(r.total);
  e.Finish();
}

void AppendJournalPartialGone(std::string& out, uint32_t id) {
  Encoder e(out, JournalType::PartialGone);
  e.U32(id);
  e.Finish();
}

void AppendJournalStartLocation(std::string& out, const std::string& url) {
  Encoder e(out, JournalType::StartLocation);
  e.Text(url);
  e.Finish();
}

void AppendJournalRecord(std::string& out, const JournalEnd& r) {
  Encoder e(out, JournalType::End);
  e.Bool(r.finished);
  e.U32(r.processed);
  e.U32(r.total);
  e.Finish();
}

void AppendJournalResumed(std::string& out, int64_t time) {
  Encoder e(out, JournalType::Resumed);
  e.I64(time);
  e.Finish();
}

JournalReadResult ReadJournalData(std::string_view data, JournalVisitor& visitor) {
  JournalReadResult result;
  size_t at = 0;
  try {
    std::string error = ReadBegin(data, at, visitor);
    if (!error.empty()) {
      result.error = std::move(error);
      result.tornTail = !data.empty();
      return result;
    }
    result.ok = true;
    result.records = 1;
    while (at < data.size()) {
      std::string_view record;
      std::string fault;
      if (!Frame(data, at, record, fault) ||
          !Dispatch(static_cast<JournalType>(static_cast<uint8_t>(record[0])), record.substr(1),
                    visitor, fault)) {
        result.error = fault + " at byte " + std::to_string(at);
        break;
      }
      at += kHeader + record.size();
      ++result.records;
    }
  } catch (const std::bad_alloc&) {
    result.error = "out of memory at byte " + std::to_string(at);
  }
  result.goodBytes = result.ok ? at : 0;
  result.tornTail = result.goodBytes < data.size();
  return result;
}

JournalReadResult ReadJournalFile(const std::string& path, JournalVisitor& visitor) {
  JournalReadResult result;
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(ToNativePath(path), ec);
  if (ec) {
    result.error = path + ": " + ec.message();
    return result;
  }
  if (size > kMaxFileBytes) {
    result.error = path + ": not a journal (" + std::to_string(size) + " bytes)";
    result.tornTail = true;
    return result;
  }
  std::string data;
  try {
    // One byte beyond the cap shows a file that grew since it was measured.
    if (!ReadFileBytes(path, data, kMaxFileBytes + 1)) {
      result.error = path + ": " + std::error_code(errno, std::generic_category()).message();
      return result;
    }
  } catch (const std::bad_alloc&) {
    result.error = path + ": out of memory";
    return result;
  }
  if (data.size() > kMaxFileBytes) {
    result.error = path + ": not a journal (above " + std::to_string(kMaxFileBytes) + " bytes)";
    result.tornTail = true;
    return result;
  }
  return ReadJournalData(data, visitor);
}

// ---- the writer ----

std::unique_ptr<JournalWriter> JournalWriter::Open(const std::string& path, uint64_t keep,
                                                   std::string& error) {
  std::FILE* file = OpenAppendFile(path, keep, error);
  if (!file) return nullptr;
  return std::unique_ptr<JournalWriter>(new JournalWriter(path, file));
}

JournalWriter::JournalWriter(std::string path, std::FILE* file)
    : m_strPath(std::move(path)), m_pFile(file) {}

JournalWriter::~JournalWriter() {
  RecursiveGuard guard(m_lock);
  if (m_pFile) std::fclose(m_pFile);
}

void JournalWriter::Write(std::string_view framed) {
  RecursiveGuard guard(m_lock);
  if (m_bFailed || framed.empty()) return;
  errno = 0;
  if (std::fwrite(framed.data(), 1, framed.size(), m_pFile) != framed.size() ||
      std::fflush(m_pFile) != 0) {
    m_bFailed = true;
    m_strError = file_write_detail::ErrorText(m_strPath, errno != 0 ? errno : EIO);
  }
}

bool JournalWriter::Sync() {
  RecursiveGuard guard(m_lock);
  if (m_bFailed) return false;
  errno = 0;
  if (!SyncAppendFile(m_pFile)) {
    // What a failed sync leaves on the disk is unknown: nothing more goes after it.
    m_bFailed = true;
    m_strError = file_write_detail::ErrorText(m_strPath, errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

bool JournalWriter::Failed() const {
  RecursiveGuard guard(m_lock);
  return m_bFailed;
}

std::string JournalWriter::Error() const {
  RecursiveGuard guard(m_lock);
  return m_strError;
}
