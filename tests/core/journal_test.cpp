/*
 * Checks the journal from three sides: functions that append records to a string, a reader that
 * hands them to a visitor, and a writer that starts or continues a file. Show turns records into
 * text lines before writing and after reading, so whole journals compare as lists of strings.
 * MakeSample supplies bytes, expected lines and record starts; the damage tests cut or flip those
 * bytes and expect exactly the lines before the damaged record. Framed and U32 build by hand the
 * records that the reader must refuse. The writer tests pass the goodBytes of a read to the next
 * Open, which is how a torn file is continued.
 */
#include "core/journal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace {

// A text with its length, so that neighbouring texts cannot run together in a line.
std::string T(const std::string& text) { return std::to_string(text.size()) + ":" + text; }

// A field missing from a Show would let the codec lose it unnoticed, so a new record field has to
// be added here as well.
std::string Show(const JournalBegin& r) {
  std::string s = "Begin " + std::to_string(r.type) + " " + T(r.url) + " " + T(r.imageUrl) + " " +
                  T(r.imageFormat) + " " + std::to_string(r.imageFirst) + " " +
                  std::to_string(r.imageLast) + " " + T(r.downloadFolder) + " " + T(r.user) + " " +
                  std::to_string(r.created);
  // The settings follow in their order without a count; the length before each text still keeps
  // two settings from looking like one.
  for (const JournalSetting& setting : r.settings)
    s += " " + T(setting.name) + "=" + T(setting.value);
  return s;
}
std::string Show(const JournalEntry& r) {
  return "Entry " + std::to_string(r.id) + " " + std::to_string(r.referer) + " " +
         std::to_string(r.level) + " " + std::to_string(r.file) + " " +
         std::to_string(r.requisite) + " " + T(r.url);
}
std::string Show(const JournalOutcome& r) {
  return "Outcome " + std::to_string(r.id) + " " + std::to_string(r.state) + " " +
         std::to_string(r.tries) + " " + std::to_string(r.bytes) + " " + std::to_string(r.html) +
         " " + T(r.localFile) + " " + std::to_string(r.savedKind) + " " + T(r.finalUrl) + " " +
         T(r.etag) + " " + std::to_string(r.lastModified) + " " +
         std::to_string(r.counts.downloaded) + " " + std::to_string(r.counts.upToDate) + " " +
         std::to_string(r.counts.skipped) + " " + std::to_string(r.counts.failed) + " " +
         std::to_string(r.counts.bytes);
}
std::string Show(const JournalLog& r) {
  return "Log " + std::to_string(r.kind) + " " + std::to_string(r.time) + " " +
         std::to_string(r.stringId) + " " + T(r.argument);
}
// Removed and Moved share one struct, so the caller names the record. Three ids 5, 0 and
// 0xFFFFFFFF moved to the head read "Moved 1 3 5 0 4294967295".
std::string Show(const char* what, const JournalIds& r) {
  std::string s =
      std::string(what) + " " + std::to_string(r.atHead) + " " + std::to_string(r.ids.size());
  for (const uint32_t id : r.ids) s += " " + std::to_string(id);
  return s;
}
std::string Show(const JournalPartial& r) {
  return "Partial " + std::to_string(r.id) + " " + T(r.file) + " " + T(r.validator) + " " +
         std::to_string(r.total);
}
std::string Show(const JournalEnd& r) {
  return "End " + std::to_string(r.finished) + " " + std::to_string(r.processed) + " " +
         std::to_string(r.total);
}

// Every record it is handed, as a line with every field.
class Recorder : public JournalVisitor {
 public:
  void OnBegin(const JournalBegin& r) override { lines.push_back(Show(r)); }
  void OnEntry(const JournalEntry& r) override { lines.push_back(Show(r)); }
  void OnOutcome(const JournalOutcome& r) override { lines.push_back(Show(r)); }
  void OnLog(const JournalLog& r) override { lines.push_back(Show(r)); }
  void OnRemoved(const JournalIds& r) override { lines.push_back(Show("Removed", r)); }
  void OnMoved(const JournalIds& r) override { lines.push_back(Show("Moved", r)); }
  void OnPartial(const JournalPartial& r) override { lines.push_back(Show(r)); }
  // This callback, like OnStartLocation and OnResumed, gets a bare value instead of a struct, so
  // the line is built here; MakeSample spells out the same words and they must match.
  void OnPartialGone(uint32_t id) override { lines.push_back("PartialGone " + std::to_string(id)); }
  void OnStartLocation(const std::string& url) override { lines.push_back("Start " + T(url)); }
  void OnEnd(const JournalEnd& r) override { lines.push_back(Show(r)); }
  void OnResumed(int64_t time) override { lines.push_back("Resumed " + std::to_string(time)); }

  std::vector<std::string> lines;
};

// One journal of every record type with awkward values, record by record.
struct Sample {
  std::string data;
  std::vector<std::string> lines;  // what a reader hands on, in order
  std::vector<size_t> starts;      // where each record begins in data
};

// With big, the texts reach kJournalMaxText and an id list holds many thousand ids.
Sample MakeSample(bool big) {
  // Nine bytes with a zero at both ends. The explicit length is needed because the literal would
  // otherwise end at its first byte, and a codec that treated texts as C strings would lose the
  // rest.
  const std::string binary("\x00\xFF\x01\x7F\x80 \n\xFE\x00", 9);
  // Even the short form has 300 characters, more than one byte can count, so a second byte of the
  // stored length is in use.
  const std::string longText = big ? std::string(kJournalMaxText, '\xFF') : std::string(300, 'x');
  const int64_t min64 = std::numeric_limits<int64_t>::min();
  const int64_t max64 = std::numeric_limits<int64_t>::max();
  JournalBegin begin{1,
                     "http://example.test/a b",
                     binary,
                     "",
                     -7,
                     std::numeric_limits<int32_t>::max(),
                     "/home/u/Downloads",
                     "",
                     min64,
                     {{"DownloadLevel", "3"}, {"", binary}, {longText, ""}}};
  JournalEntry entry{0, 0, std::numeric_limits<int16_t>::min(), true, 255, longText};
  JournalEntry entry2{std::numeric_limits<uint32_t>::max(), 1, 32767, false, 0, binary};
  // The signed fields get negative or extreme values and the unsigned ones their maximum, so a
  // field written too narrow or read with the wrong sign changes the line.
  JournalOutcome outcome{
      7,
      -1,
      -32768,
      std::numeric_limits<uint64_t>::max(),
      true,
      binary,
      3,
      longText,
      "",
      max64,
      {std::numeric_limits<int32_t>::min(), 2, -3, std::numeric_limits<int32_t>::max(),
       std::numeric_limits<uint64_t>::max()}};
  JournalLog log{2, min64, std::numeric_limits<int32_t>::min(), binary};
  JournalIds removed;
  // The product wraps modulo 2^32, and as the factor is odd no id repeats. The ids start 0,
  // 2654435761, 1013904226, so they use all four bytes and are not in rising order.
  for (uint32_t i = 0; i < (big ? 100000u : 40u); ++i) removed.ids.push_back(i * 2654435761u);
  JournalIds moved{{5, 0, 0xFFFFFFFFu}, true};
  JournalIds movedTail{{}, false};
  JournalPartial partial{9, ".ng-part/a", "\"etag\x00\xFF\"", min64};
  JournalEnd end{true, 0xFFFFFFFFu, 0};

  Sample s;
  // Each expected line is made from the struct, not from the bytes, so it is independent of the
  // codec. Begin must stay first, since the reader refuses a journal that starts with another
  // record. The lambdas refer to locals of this function and are run before it returns.
  const std::vector<std::pair<std::string, std::function<void(std::string&)>>> records = {
      {Show(begin), [&](std::string& o) { AppendJournalRecord(o, begin); }},
      {Show(entry), [&](std::string& o) { AppendJournalRecord(o, entry); }},
      {Show(entry2), [&](std::string& o) { AppendJournalRecord(o, entry2); }},
      {Show(outcome), [&](std::string& o) { AppendJournalRecord(o, outcome); }},
      {Show(JournalOutcome{}), [&](std::string& o) { AppendJournalRecord(o, JournalOutcome{}); }},
      {Show(log), [&](std::string& o) { AppendJournalRecord(o, log); }},
      {Show("Removed", removed),
       [&](std::string& o) { AppendJournalRecord(o, JournalType::Removed, removed); }},
      {Show("Moved", moved),
       [&](std::string& o) { AppendJournalRecord(o, JournalType::Moved, moved); }},
      {Show("Moved", movedTail),
       [&](std::string& o) { AppendJournalRecord(o, JournalType::Moved, movedTail); }},
      {Show(partial), [&](std::string& o) { AppendJournalRecord(o, partial); }},
      {"PartialGone 4294967295", [&](std::string& o) { AppendJournalPartialGone(o, 0xFFFFFFFFu); }},
      {"Start " + T(binary), [&](std::string& o) { AppendJournalStartLocation(o, binary); }},
      {"Start 0:", [&](std::string& o) { AppendJournalStartLocation(o, ""); }},
      {Show(end), [&](std::string& o) { AppendJournalRecord(o, end); }},
      {"Resumed " + std::to_string(max64), [&](std::string& o) { AppendJournalResumed(o, max64); }},
      {"Resumed " + std::to_string(min64), [&](std::string& o) { AppendJournalResumed(o, min64); }},
  };
  for (const auto& [line, append] : records) {
    // Taken before the append, so starts[k] is also the number of good bytes when record k is the
    // first damaged one.
    s.starts.push_back(s.data.size());
    append(s.data);
    s.lines.push_back(line);
  }
  return s;
}

struct Read {
  JournalReadResult result;
  std::vector<std::string> lines;
};

// The lines are returned even when the read fails, so a test can check that nothing was handed on
// from a refused journal.
Read ReadData(std::string_view data) {
  Read r;
  Recorder recorder;
  r.result = ReadJournalData(data, recorder);
  r.lines = recorder.lines;
  return r;
}

// n may be 0, which gives an empty list, but must not exceed the number of lines.
std::vector<std::string> FirstLines(const Sample& s, size_t n) {
  return {s.lines.begin(), s.lines.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(JournalChecksum, IsTheZipCrc) {
  EXPECT_EQ(JournalChecksum(""), 0u);
  // The standard check value of CRC-32, the checksum that zip files use.
  EXPECT_EQ(JournalChecksum("123456789"), 0xCBF43926u);
  // A run of zero bytes does not give zero, because this CRC starts from all ones; a variant that
  // starts from zero would fail here.
  EXPECT_EQ(JournalChecksum(std::string(32, '\0')), 0x190A55ADu);
}

TEST(JournalCodec, EveryRecordTypeReadsBackAsWritten) {
  // The big round takes texts up to the longest allowed length and a list of 100000 ids through
  // the same comparison.
  for (const bool big : {false, true}) {
    const Sample s = MakeSample(big);
    const Read r = ReadData(s.data);
    EXPECT_TRUE(r.result.ok) << r.result.error;
    EXPECT_EQ(r.result.error, "");
    EXPECT_FALSE(r.result.tornTail);
    // The good bytes reach the end of the data, so continuing such a file would cut nothing.
    EXPECT_EQ(r.result.goodBytes, s.data.size());
    EXPECT_EQ(r.result.records, s.lines.size());
    EXPECT_EQ(r.lines, s.lines) << "big " << big;
  }
}

TEST(JournalCodec, FramingIsLengthChecksumTypeAndLittleEndianFields) {
  std::string out;
  AppendJournalRecord(out, JournalEnd{true, 0x01020304u, 5});
  // Type 10, the flag, then two 32-bit numbers with the low byte first: 0x01020304 is stored as 04
  // 03 02 01. That makes 1 + 1 + 4 + 4 = 10 bytes, the length expected in the header. The checksum
  // covers these ten bytes, type included, but not the length.
  const std::string payload("\x0A\x01\x04\x03\x02\x01\x05\x00\x00\x00", 10);
  const uint32_t crc = JournalChecksum(payload);
  std::string expected("\x0A\x00\x00\x00", 4);
  for (int i = 0; i < 4; ++i) expected.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  EXPECT_EQ(out, expected + payload);

  out.clear();
  AppendJournalRecord(out, JournalBegin{});
  // The eight header bytes and the type byte come first, so the magic starts at offset 9, followed
  // by version 1 as a 32-bit number.
  EXPECT_EQ(out.substr(9, 8), std::string("NGJ1\x01\x00\x00\x00", 8));
}

// A list longer than one record holds is split, and the parts applied in file order give the
// list back in its order, at the head as at the tail.
TEST(JournalCodec, LongIdListsSplitAndKeepTheirOrder) {
  JournalIds ids;
  // An id takes four bytes, so the ids alone exceed the largest record by 4000 bytes and one
  // record cannot hold them.
  for (uint32_t i = 0; i < kJournalMaxRecord / 4 + 1000; ++i) ids.ids.push_back(i);
  class Gather : public JournalVisitor {
   public:
    void OnMoved(const JournalIds& r) override {
      ++parts;
      // A part for the head goes in front of those already applied, so the writer has to emit the
      // last part first. With parts {0,1,2} and {3,4}, the file must hold {3,4} before {0,1,2} to
      // end up as 0 to 4.
      order.insert(r.atHead ? order.begin() : order.end(), r.ids.begin(), r.ids.end());
    }
    // Appends whatever atHead says. Removed parts must therefore come in list order for both
    // values of the flag that the loop below tries.
    void OnRemoved(const JournalIds& r) override {
      ++parts;
      order.insert(order.end(), r.ids.begin(), r.ids.end());
    }
    int parts = 0;
    std::vector<uint32_t> order;
  };
  for (const JournalType type : {JournalType::Moved, JournalType::Removed}) {
    for (const bool atHead : {true, false}) {
      ids.atHead = atHead;
      std::string data;
      AppendJournalRecord(data, JournalBegin{});
      AppendJournalRecord(data, type, ids);
      Gather gather;
      const JournalReadResult result = ReadJournalData(data, gather);
      EXPECT_TRUE(result.ok && !result.tornTail) << result.error;
      EXPECT_EQ(gather.parts, 2);
      EXPECT_TRUE(gather.order == ids.ids) << "type " << int(type) << " at head " << atHead;
    }
  }
}

TEST(JournalCodec, OverlongTextsAreCutSoTheRecordStaysReadable) {
  std::string data;
  AppendJournalRecord(data, JournalBegin{});
  // Ten characters over the cap. The reader treats a text above the cap as malformed, so without
  // the cut this record would end the journal for every later read.
  AppendJournalStartLocation(data, std::string(kJournalMaxText + 10, 'a'));
  const Read r = ReadData(data);
  EXPECT_FALSE(r.result.tornTail) << r.result.error;
  EXPECT_EQ(r.lines, (std::vector<std::string>{Show(JournalBegin{}),
                                               "Start " + T(std::string(kJournalMaxText, 'a'))}));
}

TEST(JournalReader, ACutInsideAnyRecordGivesBackExactlyTheRecordsBefore) {
  const Sample s = MakeSample(false);
  ASSERT_EQ(ReadData(s.data).lines, s.lines);
  // Starts at the second record, because a cut inside the Begin leaves no journal at all; the
  // refusal test below covers that.
  for (size_t k = 1; k < s.starts.size(); ++k) {
    const size_t start = s.starts[k];
    const size_t stop = k + 1 < s.starts.size() ? s.starts[k + 1] : s.data.size();
    // A cut exactly at start would leave a shorter but whole journal with no torn tail, so the
    // cuts begin one byte later. For a record from 100 to 130 they run from 101 to 129.
    for (size_t cut = start + 1; cut < stop; ++cut) {
      const Read r = ReadData(std::string_view(s.data).substr(0, cut));
      ASSERT_TRUE(r.result.ok) << cut;
      EXPECT_TRUE(r.result.tornTail) << cut;
      EXPECT_EQ(r.result.goodBytes, start) << cut;
      EXPECT_EQ(r.result.records, k) << cut;
      EXPECT_NE(r.result.error, "") << cut;
      ASSERT_EQ(r.lines, FirstLines(s, k)) << "record " << k << " cut at " << cut;
    }
  }
}

TEST(JournalReader, AFlippedByteStopsTheReadAtItsRecord) {
  const Sample s = MakeSample(false);
  ASSERT_EQ(ReadData(s.data).lines, s.lines);
  // The record that holds the byte at; it only moves forward, as at does. The loop below advances
  // it when at reaches the next record's start, so the last record keeps every byte up to the end.
  size_t k = 0;
  for (size_t at = 0; at < s.data.size(); ++at) {
    while (k + 1 < s.starts.size() && s.starts[k + 1] <= at) ++k;
    // Flips the lowest and then the highest bit of the byte. In a length field that gives both a
    // slightly wrong size and a hugely wrong one.
    for (const char mask : {'\x01', '\x80'}) {
      std::string damaged = s.data;
      damaged[at] = static_cast<char>(damaged[at] ^ mask);
      const Read r = ReadData(damaged);
      EXPECT_TRUE(r.result.tornTail) << at;
      EXPECT_NE(r.result.error, "") << at;
      // Damage in the Begin means there is no journal: the read fails and hands on nothing. Damage
      // in a later record keeps the read ok with everything before it.
      if (k == 0) {
        EXPECT_FALSE(r.result.ok) << at;
        EXPECT_TRUE(r.lines.empty()) << at;
        continue;
      }
      EXPECT_TRUE(r.result.ok) << at;
      EXPECT_EQ(r.result.goodBytes, s.starts[k]) << at;
      ASSERT_EQ(r.lines, FirstLines(s, k)) << "byte " << at << " of record " << k;
    }
  }
}

// A whole record of type with payload, its checksum right.
std::string Framed(uint8_t type, const std::string& payload, uint32_t length = 0) {
  const std::string body = std::string(1, static_cast<char>(type)) + payload;
  if (length == 0) length = static_cast<uint32_t>(body.size());
  std::string out;
  // Both numbers go out low byte first. The length counts the type byte and the payload, not the
  // eight header bytes.
  for (const uint32_t v : {length, JournalChecksum(body)})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out + body;
}

// Low byte first, as the journal stores its numbers: U32(5) gives 05 00 00 00.
std::string U32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

TEST(JournalReader, ForeignAndHostileDataIsRefusedOrStopsCleanly) {
  std::string begin;
  AppendJournalRecord(begin, JournalBegin{});
  // The Begin's payload after its type byte, with the version at 4.
  const std::string beginPayload = begin.substr(9);
  std::string version2 = beginPayload;
  // Changes the low byte of the version from 1 to 2. Framed then computes a fresh checksum, so the
  // reader gets as far as the version instead of stopping at the checksum.
  version2[4] = 2;
  std::string manySettings = beginPayload;
  // A Begin without settings ends in their count, a 32-bit zero. Here it claims 4294967295
  // settings with no data behind them.
  manySettings.replace(manySettings.size() - 4, 4, U32(0xFFFFFFFFu));
  // Twelve bytes, the fixed fields of an entry: two 32-bit numbers and four more bytes. The text
  // that has to follow is missing, length and all.
  const std::string entryHead = U32(1) + U32(0) + std::string("\x00\x00\x00\x00", 4);
  struct Case {
    const char* name;
    std::string data;
    // False where the first record is unusable. The other cases put their damage after a whole
    // Begin, which must still be handed on.
    bool ok;
    std::string error;  // how it starts
  };
  // Limits are tried at the edge as well as far beyond it. The largest record length is accepted
  // as a claim and fails only because the data ends, while one more is impossible whatever
  // follows. Likewise a text of claimed length 5 with four bytes present, or three claimed ids
  // with two present, is malformed although its checksum is right.
  const Case cases[] = {
      {"empty", "", false, "not a journal"},
      {"a PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false, "not a journal"},
      {"another version", Framed(1, version2), false, "unknown journal version 2"},
      {"another magic", Framed(1, "NGJ2" + beginPayload.substr(4)), false, "not a journal"},
      {"a first record of another type", Framed(10, std::string(9, '\0')), false, "not a journal"},
      {"a Begin cut short", begin.substr(0, begin.size() - 1), false, "not a journal"},
      {"4 GiB claimed first", U32(0xFFFFFFFFu) + U32(0) + "\x01NGJ1", false, "not a journal"},
      {"4 G settings", Framed(1, manySettings), false, "not a journal"},
      {"a Begin with a byte left over", Framed(1, beginPayload + "x"), false, "not a journal"},
      {"4 GiB claimed later", begin + U32(0xFFFFFFFFu) + U32(0) + "\x0A", true,
       "a record of impossible length 4294967295"},
      {"the longest record claimed", begin + U32(kJournalMaxRecord) + U32(0) + "\x0A", true,
       "a record cut short"},
      {"one above the longest", begin + U32(kJournalMaxRecord + 1) + U32(0) + "\x0A", true,
       "a record of impossible length"},
      {"length 0", begin + U32(0) + U32(0), true, "a record of impossible length 0"},
      {"a header cut short", begin + "\x05\x00", true, "a record cut short"},
      {"a text of 4 GiB", begin + Framed(9, U32(0xFFFFFFFFu)), true, "a malformed record"},
      {"a text one above the cap", begin + Framed(9, U32(kJournalMaxText + 1)), true,
       "a malformed record"},
      {"a text past the end", begin + Framed(9, U32(5) + "abcd"), true, "a malformed record"},
      {"4 G ids", begin + Framed(5, U32(0xFFFFFFFFu)), true, "a malformed record"},
      {"ids one above the cap", begin + Framed(5, U32(kJournalMaxIds + 1)), true,
       "a malformed record"},
      {"ids past the end", begin + Framed(5, U32(3) + U32(1) + U32(2)), true, "a malformed record"},
      {"a yes/no byte of 2", begin + Framed(10, std::string("\x02", 1) + U32(0) + U32(0)), true,
       "a malformed record"},
      {"a byte left over", begin + Framed(11, std::string(9, '\0')), true, "a malformed record"},
      {"a payload too short", begin + Framed(2, entryHead), true, "a malformed record"},
      {"type 0", begin + Framed(0, ""), true, "a record of unknown type 0"},
      {"type 200", begin + Framed(200, "abc"), true, "a record of unknown type 200"},
      {"a second Begin", begin + begin, true, "a second Begin record"},
      {"a wrong checksum", begin + U32(1) + U32(0) + "\x0A", true, "a record failing its checksum"},
  };
  for (const Case& c : cases) {
    const Read r = ReadData(c.data);
    EXPECT_EQ(r.result.ok, c.ok) << c.name;
    // Empty data is the one case without a torn tail, as it has no bytes that could be left over.
    EXPECT_TRUE(r.result.tornTail || c.data.empty()) << c.name;
    EXPECT_EQ(r.result.goodBytes, c.ok ? begin.size() : 0) << c.name;
    // Compares only the beginning, so a case may leave out the part of the message that depends on
    // a number.
    EXPECT_EQ(r.result.error.substr(0, c.error.size()), c.error)
        << c.name << ": " << r.result.error;
    EXPECT_EQ(r.lines.size(), c.ok ? 1u : 0u) << c.name;
  }
}

class JournalWriterTest : public SandboxedTest {
 protected:
  std::string PathOf(const std::string& name) const { return (m_sandbox.Path() / name).string(); }
  // Goes through ReadJournalFile, so the tests also see the checks made on the file itself, such
  // as its size.
  static Read ReadFile(const std::string& path) {
    Read r;
    Recorder recorder;
    r.result = ReadJournalFile(path, recorder);
    r.lines = recorder.lines;
    return r;
  }
};

TEST_F(JournalWriterTest, ContinuingCutsTheTornTailSoAppendedRecordsReadWhole) {
  const Sample s = MakeSample(false);
  const std::string path = PathOf("a.journal");
  std::string error;
  // Record 8 of the 16, so whole records stand on both sides of the break.
  const size_t half = s.starts.size() / 2;
  {
    // Keeping 0 bytes starts a new file. The writer lives only in this block, so it is gone before
    // the file is read back.
    auto writer = JournalWriter::Open(path, 0, error);
    ASSERT_TRUE(writer) << error;
    writer->Write(std::string_view(s.data).substr(0, s.starts[half]));
    // The record being written when the power went: half of it reached the disk.
    writer->Write(std::string_view(s.data).substr(s.starts[half], 5));
    EXPECT_TRUE(writer->Sync());
    EXPECT_FALSE(writer->Failed());
  }
  const Read torn = ReadFile(path);
  ASSERT_TRUE(torn.result.ok) << torn.result.error;
  EXPECT_TRUE(torn.result.tornTail);
  // The five stray bytes are fewer than a record's header of eight, and the good part ends where
  // that record began.
  ASSERT_EQ(torn.result.goodBytes, s.starts[half]);

  {
    // Passing goodBytes makes Open drop the stray bytes. If they stayed, the new records would
    // follow them and every read would stop at the same place, losing all that was added.
    auto writer = JournalWriter::Open(path, torn.result.goodBytes, error);
    ASSERT_TRUE(writer) << error;
    for (size_t k = half; k < s.starts.size(); ++k) {
      const size_t stop = k + 1 < s.starts.size() ? s.starts[k + 1] : s.data.size();
      writer->Write(std::string_view(s.data).substr(s.starts[k], stop - s.starts[k]));
    }
    EXPECT_TRUE(writer->Sync());
  }
  const Read whole = ReadFile(path);
  EXPECT_TRUE(whole.result.ok);
  EXPECT_FALSE(whole.result.tornTail) << whole.result.error;
  EXPECT_EQ(whole.lines, s.lines);
  // Byte for byte what one unbroken run would have written: the break leaves no trace in the file.
  EXPECT_EQ(Sandbox::Read(path), s.data);

  // Starting afresh empties the file.
  ASSERT_TRUE(JournalWriter::Open(path, 0, error)) << error;
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
#ifndef _WIN32
  // It names the user's sites: nobody else reads it.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

TEST_F(JournalWriterTest, OpenFailsOnAShortFileOrAFolderThatIsAFile) {
  const std::string path = m_sandbox.Write("short.journal", "12345").string();
  const std::string plain = m_sandbox.Write("plain", "x").string();
  struct Case {
    std::string path;
    // How many bytes from the start Open must keep; the file has to be at least that long.
    uint64_t keep;
  };
  // Six bytes asked of a file of five, one byte of a file that does not exist, and a path that
  // uses a plain file as its folder.
  for (const Case& c :
       {Case{path, 6}, Case{PathOf("missing.journal"), 1}, Case{plain + "/a.journal", 0}}) {
    std::string error;
    EXPECT_FALSE(JournalWriter::Open(c.path, c.keep, error)) << c.path;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
  }
  // A refused open leaves the file as it was.
  EXPECT_EQ(Sandbox::Read(path), "12345");
  std::string error;
  // Keeping exactly the file's size is allowed and cuts nothing. Open does not look at the content
  // either: these five bytes are no journal.
  EXPECT_TRUE(JournalWriter::Open(path, 5, error)) << error;
  EXPECT_EQ(Sandbox::Read(path), "12345");
}

TEST_F(JournalWriterTest, AMissingOrHugeFileIsNoJournal) {
  // Above 2 GiB, whatever it holds: a sparse file that begins with a whole journal.
  std::string data;
  AppendJournalRecord(data, JournalBegin{});
  const std::string huge = m_sandbox.Write("huge.journal", data).string();
  // One byte above the limit, 2147483649 in all. The 64-bit type matters, since 2 << 30 does not
  // fit a 32-bit int.
  std::filesystem::resize_file(huge, (uint64_t{2} << 30) + 1);
  for (const std::string& path : {PathOf("missing.journal"), huge}) {
    const Read r = ReadFile(path);
    EXPECT_FALSE(r.result.ok) << path;
    // The huge file starts with a readable Begin, so an empty list shows that the size is checked
    // before any record is handed on.
    EXPECT_TRUE(r.lines.empty()) << path;
    EXPECT_NE(r.result.error.find(path), std::string::npos) << r.result.error;
  }
}

#ifdef __linux__
TEST(JournalWriterFull, AFailedWriteStopsTheWriter) {
  std::string error;
  // This Linux device opens normally but answers each write with "no space left", which stands in
  // for a full disk.
  auto writer = JournalWriter::Open("/dev/full", 0, error);
  ASSERT_TRUE(writer) << error;
  std::string record;
  AppendJournalResumed(record, 1);
  writer->Write(record);
  // The failure shows right after Write, without waiting for a Sync.
  EXPECT_TRUE(writer->Failed());
  EXPECT_NE(writer->Error().find("/dev/full: "), std::string::npos) << writer->Error();
  const std::string first = writer->Error();
  writer->Write(record);
  EXPECT_FALSE(writer->Sync());
  // The first error is kept. The later Write and Sync must not replace it, so the message still
  // names the original cause.
  EXPECT_EQ(writer->Error(), first);
}
#endif

}  // namespace
