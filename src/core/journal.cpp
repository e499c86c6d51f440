#include "core/journal.h"

// Being written: the codec lands in its own commit.
JournalReadResult ReadJournalData(std::string_view, JournalVisitor&) { return {}; }
JournalReadResult ReadJournalFile(const std::string&, JournalVisitor&) { return {}; }
void AppendJournalRecord(std::string&, const JournalBegin&) {}
void AppendJournalRecord(std::string&, const JournalEntry&) {}
void AppendJournalRecord(std::string&, const JournalOutcome&) {}
void AppendJournalRecord(std::string&, const JournalLog&) {}
void AppendJournalRecord(std::string&, JournalType, const JournalIds&) {}
void AppendJournalRecord(std::string&, const JournalPartial&) {}
void AppendJournalPartialGone(std::string&, uint32_t) {}
void AppendJournalStartLocation(std::string&, const std::string&) {}
void AppendJournalRecord(std::string&, const JournalEnd&) {}
void AppendJournalResumed(std::string&, int64_t) {}
uint32_t JournalChecksum(std::string_view) { return 0; }
std::unique_ptr<JournalWriter> JournalWriter::Open(const std::string&, uint64_t, std::string& e) {
  e = "not built yet";
  return nullptr;
}
JournalWriter::~JournalWriter() = default;
void JournalWriter::Write(std::string_view) {}
bool JournalWriter::Sync() { return false; }
bool JournalWriter::Failed() const { return true; }
std::string JournalWriter::Error() const { return {}; }
