#include "core/session_journal.h"

// Being written: lands in its own commit.
std::string JournalFolder() { return {}; }
bool IsJournalFileName(const std::string&) { return false; }
uint64_t JournalKey(int32_t, const std::string&, const std::string&) { return 0; }
std::optional<JournalSummary> ReadJournalSummary(const std::string&, std::string*) { return {}; }
std::vector<JournalSummary> UnfinishedJournals(const std::string&, int32_t, const std::string&,
                                               const std::string&) {
  return {};
}
std::shared_ptr<SessionJournal> SessionJournal::Create(const CSession&, const std::string&,
                                                       const std::string&, std::string&) {
  return nullptr;
}
std::shared_ptr<SessionJournal> SessionJournal::Continue(const std::string&, uint64_t,
                                                         const std::string&, std::string&) {
  return nullptr;
}
void SessionJournal::NoteEntry(const CDownloadItem&, const CDownloadItem*) {}
void SessionJournal::NoteOutcome(const CDownloadItem&) {}
void SessionJournal::NoteLog(const LogRecord&) {}
void SessionJournal::NoteRemoved(const std::vector<uint32_t>&) {}
void SessionJournal::NoteMoved(const std::vector<uint32_t>&, bool) {}
void SessionJournal::NotePartial(const CDownloadItem&) {}
void SessionJournal::NotePartialGone(const CDownloadItem&) {}
void SessionJournal::NoteStartLocation(const std::string&) {}
void SessionJournal::NoteEnd(const CSession&) {}
std::string SessionJournal::RelativePath(const std::string&) const { return {}; }
std::optional<std::string> SessionJournal::LocalPath(const std::string&) const { return {}; }
void SessionJournal::Discard() {}
bool ReplayJournal(CSession&, const std::string&, uint64_t&, std::string&) { return false; }
