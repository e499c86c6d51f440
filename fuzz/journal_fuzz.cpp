// fuzz-links: core
// fuzz-dict: journal
// The journal reader on arbitrary bytes: it never reads past the data, stops at or before its
// end, and hands on only whole records: written out again by the encoder, the records it handed
// on are exactly the data's first goodBytes bytes, and reading just those bytes gives the same
// records with nothing torn.
//
// Input: one byte of flags, then the journal file's bytes. With bit 0 of the flags, the
// checksum of every record the length fields lead to is set right before the read, so that the
// fuzzer reaches the payloads instead of failing checksums. The seeds (corpus/journal/enc-*) are
// journals made by the encoder: a short HTML Scan, an Image Scan that was continued and whose last
// record is torn, and one with every record type.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/journal.h"
#include "fuzz_check.h"

namespace {

// Encodes every record it is handed, in order.
class Reencoder : public JournalVisitor {
 public:
  void OnBegin(const JournalBegin& r) override {
    if (records > 0) laterBegin = true;
    AppendJournalRecord(out, r);
    ++records;
  }
  void OnEntry(const JournalEntry& r) override {
    AppendJournalRecord(out, r);
    ++records;
  }
  void OnOutcome(const JournalOutcome& r) override {
    AppendJournalRecord(out, r);
    ++records;
  }
  void OnLog(const JournalLog& r) override {
    AppendJournalRecord(out, r);
    ++records;
  }
  void OnRemoved(const JournalIds& r) override {
    AppendJournalRecord(out, JournalType::Removed, r);
    ++records;
  }
  void OnMoved(const JournalIds& r) override {
    AppendJournalRecord(out, JournalType::Moved, r);
    ++records;
  }
  void OnPartial(const JournalPartial& r) override {
    AppendJournalRecord(out, r);
    ++records;
  }
  void OnPartialGone(uint32_t id) override {
    AppendJournalPartialGone(out, id);
    ++records;
  }
  void OnStartLocation(const std::string& url) override {
    AppendJournalStartLocation(out, url);
    ++records;
  }
  void OnEnd(const JournalEnd& r) override {
    AppendJournalRecord(out, r);
    ++records;
  }
  void OnResumed(int64_t time) override {
    AppendJournalResumed(out, time);
    ++records;
  }

  std::string out;
  uint64_t records = 0;
  bool laterBegin = false;  // a Begin was handed on after the first record
};

// Sets the checksum of each record in turn, as far as the length fields frame whole records.
void FixChecksums(std::vector<char>& data) {
  size_t at = 0;
  while (data.size() - at >= 8) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
      length |= uint32_t{static_cast<unsigned char>(data[at + i])} << (8 * i);
    if (length == 0 || length > kJournalMaxRecord || length > data.size() - at - 8) return;
    const uint32_t crc = JournalChecksum(std::string_view(data.data() + at + 8, length));
    for (int i = 0; i < 4; ++i) data[at + 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    at += 8 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A copy of its exact size, so that a read past the end is still caught.
  std::vector<char> bytes(data + 1, data + size);
  if (data[0] & 1) FixChecksums(bytes);
  const std::string_view input(bytes.data(), bytes.size());
  size = bytes.size();
  Reencoder again;
  const JournalReadResult result = ReadJournalData(input, again);

  FUZZ_CHECK(result.goodBytes <= size, "goodBytes", result.goodBytes, "size", size);
  FUZZ_CHECK(result.ok || result.goodBytes == 0, "goodBytes", result.goodBytes);
  FUZZ_CHECK(result.tornTail == (result.goodBytes < size), "goodBytes", result.goodBytes);
  FUZZ_CHECK(result.ok ? result.tornTail == !result.error.empty() : !result.error.empty(), "error",
             result.error);
  // A journal begins with its one Begin.
  FUZZ_CHECK(!again.laterBegin, "records", result.records);
  FUZZ_CHECK(result.ok == (again.records > 0), "records", again.records);
  FUZZ_CHECK(!result.ok || static_cast<uint8_t>(again.out[8]) == uint8_t(JournalType::Begin),
             "first type", static_cast<int>(static_cast<uint8_t>(again.out[8])));
  FUZZ_CHECK(again.records == result.records, "handed on", again.records, "counted",
             result.records);
  FUZZ_CHECK(again.out == input.substr(0, result.goodBytes), "re-encoded", again.out, "read",
             input.substr(0, result.goodBytes));

  // The whole records alone read the same, with nothing torn.
  if (result.ok) {
    Reencoder whole;
    const JournalReadResult same = ReadJournalData(input.substr(0, result.goodBytes), whole);
    FUZZ_CHECK(same.ok && !same.tornTail && same.goodBytes == result.goodBytes, "error",
               same.error);
    FUZZ_CHECK(whole.out == again.out, "first", again.out, "second", whole.out);
  }
  return 0;
}
