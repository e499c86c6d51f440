#include "core/session.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_set>

#include "core/frame_sink.h"
#include "core/session_journal.h"
#include "platform/clock.h"
#include "platform/url_parts.h"
#include "settings/messages.h"
#include "settings/site_overrides.h"

namespace {

std::atomic<int32_t> g_nextSessionId{0};

// The live sessions, so that IsValidSession can refuse a stale pointer without touching it.
std::mutex g_liveMutex;
std::unordered_set<const CSession*>& LiveSessions() {
  static auto* live = new std::unordered_set<const CSession*>();
  return *live;
}

}  // namespace

// Applies the image template to one number. The template holds one integer conversion
// ("%d" or "%0Nd") in place of the sample's digit run and every literal '%' doubled; anything
// else after a '%' is copied as it stands, so no template can make the formatting misbehave.
std::string FormatImageUrl(const std::string& format, int32_t n) {
  std::string out;
  out.reserve(format.size() + 8);
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    const bool zero = j < format.size() && format[j] == '0';
    if (zero) ++j;
    int width = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 100) {
      width = width * 10 + (format[j++] - '0');
    }
    if (j < format.size() && format[j] == 'd') {
      std::string digits = std::to_string(n < 0 ? -static_cast<int64_t>(n) : n);
      const size_t sign = n < 0 ? 1 : 0;
      const size_t w = static_cast<size_t>(width);
      if (n < 0 && zero) out += '-';
      if (digits.size() + sign < w) {
        out.append(w - digits.size() - sign, zero ? '0' : ' ');
      }
      if (n < 0 && !zero) out += '-';
      out += digits;
      i = j;
      continue;
    }
    out += '%';
  }
  return out;
}

int64_t ImageRangeCount(int32_t first, int32_t last) {
  return last < first ? 0 : static_cast<int64_t>(last) - first + 1;
}

bool ImageRangeWithinLimit(int32_t first, int32_t last, size_t limit) {
  return static_cast<uint64_t>(ImageRangeCount(first, last)) <= limit;
}

std::string DownloadFolder(const CSession& session) {
  std::string folder = session.m_settings.DownloadPath.Get();
  folder.erase(folder.find_last_not_of(" \t\n\v\f\r") + 1);  // npos + 1 empties it
  std::replace(folder.begin(), folder.end(), '/', '\\');
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

bool IsValidSession(const CSession* session) {
  if (!session) return false;
  std::lock_guard<std::mutex> lock(g_liveMutex);
  return LiveSessions().count(session) != 0;
}

CSession::CSession() : m_nId(g_nextSessionId.fetch_add(1, std::memory_order_relaxed) + 1) {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  LiveSessions().insert(this);
}

CSession::~CSession() {
  {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    LiveSessions().erase(this);
  }
  Guard queue(m_csQueue);
  for (CDownloadItem* item : m_queue) item->Release();
  m_queue.clear();
}

void CSession::CopySettings(int32_t type, const SessionSettings& settings, GlobalSettings* global) {
  m_nType = type;
  m_settings = settings;
  m_pGlobal = global;
}

bool CSession::BuildQueue() {
  Guard session(m_csSession);
  Guard queue(m_csQueue);
  Guard known(m_csKnown);
  if (!m_queue.empty()) return false;
  if (m_nType == SessionHtmlScan) {
    const std::string url = m_strUrl;
    if (url.size() > MaxUrlBytes) {
      NoteUrlTooLong(url);
      return true;
    }
    auto* item = new CDownloadItem();
    item->Init(*this, url, std::string(), false, 1);
    item->m_nId = m_nNextId++;
    m_queue.insert(m_queue.begin(), item);
    if (m_pJournal) m_pJournal->NoteEntry(*item, nullptr);
    m_knownUrls.Insert(url);
    m_nFirstWaiting = 0;
    return true;
  }
  if (m_nType == SessionImageScan) {
    // A range past the queue limit is refused whole, before anything changes, rather than cut:
    // the front ends check it first and tell the user; this only keeps a queue of billions of
    // entries from ever being attempted.
    const int32_t first = m_nImageFirst;
    const int32_t last = m_nImageLast;
    if (!ImageRangeWithinLimit(first, last, m_nQueueLimit)) return false;
    m_settings.DuplicateAction = DuplicateOverwrite;
    m_settings.UseHtmlFileNameFilter = false;
    m_settings.UseImageFileNameFilter = false;
    m_settings.UseFileSizeFilter = false;
    const std::string format = m_strImageFormat;
    // Built from the last number down, each at the head, so the queue runs first to last. The
    // vector is filled in that final order at once rather than by repeated head inserts.
    if (last >= first) {
      m_queue.reserve(static_cast<size_t>(static_cast<int64_t>(last) - first + 1));
      for (int64_t n = first; n <= last; ++n) {
        const std::string url = FormatImageUrl(format, static_cast<int32_t>(n));
        if (url.size() > MaxUrlBytes) {
          NoteUrlTooLong(url);
          continue;
        }
        auto* item = new CDownloadItem();
        item->Init(*this, url, std::string(), true, 1);
        item->m_nId = m_nNextId++;  // not journaled: the range builds them again
        m_queue.push_back(item);
        m_knownUrls.Insert(url);
      }
    }
    m_nFirstWaiting = 0;
    return true;
  }
  return false;
}

void CSession::OnThreadStart() {
  if (m_pJournal) m_pJournal->SetWorker(std::this_thread::get_id());
  // A session continued from its journal starts from where its start page had moved to.
  const std::string resumed = m_strResumedLocation.Get();
  SetStartLocation(resumed.empty() ? m_strUrl.Get() : resumed);
  m_tStart = GetClock().Now();
  SetState(SessionStarting);
  Log(LogInfo, IDS_SESSION_STARTED, std::string());
}

void CSession::SetStartLocation(const std::string& url) {
  UrlParts parts;
  (void)ParseUrl(url, parts);  // success is not examined: a bad URL fails its entry
  m_strServer = parts.server;
  // Kept as the start URL writes it; the outside-URL rule compares it in a canonical form.
  std::string base = parts.object;
  if (base.empty() || base.back() != '/') {
    const size_t slash = base.rfind('/');
    if (slash != std::string::npos && slash > 0) base.resize(slash + 1);
  }
  m_strBasePath = base;
  if (m_pJournal && url != m_strUrl.Get()) {
    m_pJournal->NoteStartLocation(url);
    m_strResumedLocation = url;
  }
}

void CSession::OnThreadEnd() {
  m_tEnd = GetClock().Now();
  SetState(SessionClosed);
  Log(LogInfo, IDS_SESSION_CLOSED, std::string());
  // The worker is joined before the program ends, so the End is there by then.
  if (m_pJournal) {
    m_pJournal->NoteEnd(*this);
    if (m_pJournal->Failed()) Log(LogWarning, IDS_JOURNAL_FAILED, m_pJournal->Error());
  }
}

void CSession::SetState(SessionState state) {
  m_nState = state;
  PostToFrame(WM_APP_TICKNOW, 0, 0);
  PostToFrame(WM_APP_SESSIONCHANGED, static_cast<uintptr_t>(m_nId), 0);
}

void CSession::Log(int32_t kind, int32_t stringId, const std::string& argument) {
  if (!IsValidSession(this)) return;
  Guard log(m_csLog);
  m_log.push_back(LogRecord{kind, GetClock().Now(), stringId, argument});
  if (m_pJournal) m_pJournal->NoteLog(m_log.back());
  PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(m_nId), 0);
}

CRefHolder<CDownloadItem> CSession::TakeNextItem() {
  Guard queue(m_csQueue);
  // Entries before the cursor are known not to be waiting: states only leave ItemWaiting
  // outside this lock, and every way back to it goes through NoteItemWaiting.
  size_t i = m_nFirstWaiting;
  while (i < m_queue.size() && m_queue[i]->m_nState != ItemWaiting) ++i;
  m_nFirstWaiting = i;
  if (i >= m_queue.size()) return {};
  CDownloadItem* choice = m_queue[i];
  if (m_settings.UsePriorityFilter || m_settings.PriorityPending) {
    int32_t best = choice->m_nPriority;
    for (size_t j = i + 1; j < m_queue.size(); ++j) {
      CDownloadItem* item = m_queue[j];
      if (item->m_nState == ItemWaiting && item->m_nPriority > best) {
        choice = item;
        best = item->m_nPriority;
      }
    }
    if (best < PriorityDownloadNow) m_settings.PriorityPending = false;
  }
  // The reference is taken under the lock, so a concurrent removal from the queue cannot free
  // the entry between the choice and the caller's use of it.
  return CRefHolder<CDownloadItem>(choice);
}

bool CSession::RescheduleBroken(int32_t maxTries) {
  Guard queue(m_csQueue);
  bool changed = false;
  for (size_t i = 0; i < m_queue.size(); ++i) {
    CDownloadItem* item = m_queue[i];
    if (item->m_nState == ItemBroken && item->m_nTries < maxTries) {
      item->m_nState = ItemWaiting;
      m_nFirstWaiting = std::min(m_nFirstWaiting, i);
      changed = true;
    }
  }
  return changed;
}

void CSession::Randomize(uint32_t budgetMs) {
  Guard queue(m_csQueue);
  const uint32_t t0 = GetClock().TickCount();
  int64_t start = static_cast<int64_t>(m_nDownloaded) + m_nUpToDate + m_nSkipped;
  if (m_settings.UsePriorityFilter) start = 1;
  const int64_t range = static_cast<int64_t>(m_queue.size()) - start;
  if (range <= 0) return;
  for (;;) {
    const int64_t i = start + static_cast<int64_t>(GetRandom().Next()) % range;
    if (i >= 0 && i < static_cast<int64_t>(m_queue.size())) {
      const size_t last = m_queue.size() - 1;
      for (size_t j = static_cast<size_t>(i); j < last; ++j) {
        if (m_queue[j]->m_nState == ItemWaiting) {
          MoveItem(j, last);
          break;
        }
      }
    }
    const auto elapsed = static_cast<int32_t>(GetClock().TickCount() - t0);
    if (elapsed < 0 || static_cast<uint32_t>(elapsed) > budgetMs) break;
  }
}

void CSession::ReturnToWaiting(CDownloadItem& item) {
  Guard queue(m_csQueue);
  item.m_nState = ItemWaiting;
  const auto at = std::find(m_queue.begin(), m_queue.end(), &item);
  if (at != m_queue.end())
    m_nFirstWaiting = std::min(m_nFirstWaiting, static_cast<size_t>(at - m_queue.begin()));
}

std::vector<CRefHolder<CDownloadItem>> CSession::ActiveItems() const {
  Guard session(m_csSession);
  std::vector<CRefHolder<CDownloadItem>> items;
  items.reserve(m_inFlight.size());
  for (CDownloadItem* item : m_inFlight) items.emplace_back(item);
  return items;
}

bool CSession::AbortCurrentItem(bool& aborted) {
  if (m_pCurrentItem) m_pCurrentItem->Abort(aborted);
  return true;
}

std::string CSession::GetSiteKey() const { return SiteKeyFromUrl(m_strUrl); }

void CSession::AppendItem(CDownloadItem* item, const CDownloadItem* foundOn) {
  Guard queue(m_csQueue);
  item->m_nId = m_nNextId++;
  m_queue.push_back(item);
  if (m_pJournal) m_pJournal->NoteEntry(*item, foundOn);
  if (item->m_nState == ItemWaiting)
    m_nFirstWaiting = std::min(m_nFirstWaiting, m_queue.size() - 1);
}

void CSession::EraseItem(size_t index) {
  Guard queue(m_csQueue);
  if (index >= m_queue.size()) return;
  CDownloadItem* item = m_queue[index];
  m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < m_nFirstWaiting) --m_nFirstWaiting;
  item->m_bRemoved = true;
  if (m_pJournal) m_pJournal->NoteRemoved({item->m_nId});
  item->Release();
}

void CSession::MoveItem(size_t from, size_t to) {
  Guard queue(m_csQueue);
  if (from >= m_queue.size() || to >= m_queue.size() || from == to) return;
  CDownloadItem* item = m_queue[from];
  if (from < to) {
    std::rotate(m_queue.begin() + static_cast<std::ptrdiff_t>(from),
                m_queue.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                m_queue.begin() + static_cast<std::ptrdiff_t>(to) + 1);
  } else {
    std::rotate(m_queue.begin() + static_cast<std::ptrdiff_t>(to),
                m_queue.begin() + static_cast<std::ptrdiff_t>(from),
                m_queue.begin() + static_cast<std::ptrdiff_t>(from) + 1);
  }
  // Everything between the two places shifted by one: keep the cursor conservative.
  m_nFirstWaiting = std::min({m_nFirstWaiting, from, to});
  (void)item;
}

void CSession::NoteItemWaiting(size_t index) {
  Guard queue(m_csQueue);
  m_nFirstWaiting = std::min(m_nFirstWaiting, index);
  if (m_pJournal && index < m_queue.size()) m_pJournal->NoteOutcome(*m_queue[index], *this);
}

void CSession::EraseItems(std::vector<size_t> indices) {
  Guard queue(m_csQueue);
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  size_t next = 0;  // into indices
  size_t kept = 0;
  size_t erasedBeforeCursor = 0;
  std::vector<uint32_t> removedIds;
  for (size_t i = 0; i < m_queue.size(); ++i) {
    if (next < indices.size() && indices[next] == i) {
      ++next;
      if (i < m_nFirstWaiting) ++erasedBeforeCursor;
      if (m_pJournal) removedIds.push_back(m_queue[i]->m_nId);
      m_queue[i]->m_bRemoved = true;
      m_queue[i]->Release();
      continue;
    }
    m_queue[kept++] = m_queue[i];
  }
  m_queue.resize(kept);
  m_nFirstWaiting -= erasedBeforeCursor;
  if (m_pJournal) m_pJournal->NoteRemoved(removedIds);
}

void CSession::GatherItems(const std::vector<size_t>& order, bool atHead) {
  Guard queue(m_csQueue);
  const size_t size = m_queue.size();
  std::vector<bool> picked(size, false);
  Queue block;
  size_t lowest = size;
  for (size_t at : order) {
    if (at >= size || picked[at]) continue;
    picked[at] = true;
    block.push_back(m_queue[at]);
    lowest = std::min(lowest, at);
  }
  if (block.empty()) return;
  if (m_pJournal) {
    std::vector<uint32_t> ids;
    ids.reserve(block.size());
    for (const CDownloadItem* item : block) ids.push_back(item->m_nId);
    m_pJournal->NoteMoved(ids, atHead);
  }
  Queue rest;
  rest.reserve(size - block.size());
  for (size_t i = 0; i < size; ++i) {
    if (!picked[i]) rest.push_back(m_queue[i]);
  }
  if (atHead) {
    block.insert(block.end(), rest.begin(), rest.end());
    m_queue = std::move(block);
    m_nFirstWaiting = 0;  // everything shifted, and a moved entry may wait
  } else {
    rest.insert(rest.end(), block.begin(), block.end());
    m_queue = std::move(rest);
    // Entries ahead of the first picked one keep their places; from there on anything moved.
    m_nFirstWaiting = std::min(m_nFirstWaiting, lowest);
  }
}

const std::string* CSession::RecordedEtag(const std::string& url) const {
  if (!m_pRecordedEtags) return nullptr;
  const auto found = m_pRecordedEtags->find(url);
  return found == m_pRecordedEtags->end() ? nullptr : &found->second;
}

void CSession::JournalOutcome(const CDownloadItem& item) {
  if (m_pJournal) m_pJournal->NoteOutcome(item, *this);
}

void CSession::JournalPartial(const CDownloadItem& item) {
  if (m_pJournal) m_pJournal->NotePartial(item);
}

void CSession::JournalPartialGone(const CDownloadItem& item) {
  if (m_pJournal) m_pJournal->NotePartialGone(item);
}

void CSession::NoteQueueLimitReached() {
  if (m_bQueueLimitLogged.exchange(true, std::memory_order_relaxed)) return;
  Log(LogWarning, IDS_QUEUE_LIMIT, std::string());
}

void CSession::NoteUrlTooLong(const std::string& url) {
  constexpr size_t kShownBytes = 200;
  // Read first, so that the count stops growing at the limit and never wraps round to log again.
  if (m_nLongUrlsLogged.load(std::memory_order_relaxed) >= MaxLoggedLongUrls) return;
  if (m_nLongUrlsLogged.fetch_add(1, std::memory_order_relaxed) >= MaxLoggedLongUrls) return;
  Log(LogWarning, IDS_URL_TOO_LONG, url.substr(0, kShownBytes));
  m_nSkipped.Add(1);
}

bool CSession::IsKnownUrl(const std::string& url) const {
  Guard known(m_csKnown);
  return m_knownUrls.Contains(url);
}

void CSession::AddKnownUrl(const std::string& url) {
  Guard known(m_csKnown);
  m_knownUrls.Insert(url);
}

size_t CSession::KnownUrlCount() const {
  Guard known(m_csKnown);
  return m_knownUrls.Size();
}

std::vector<LogRecord> CSession::LogSnapshot(size_t from, size_t count) const {
  Guard log(m_csLog);
  if (from >= m_log.size()) return {};
  const size_t n = std::min(count, m_log.size() - from);
  const auto first = m_log.begin() + static_cast<std::ptrdiff_t>(from);
  return std::vector<LogRecord>(first, first + static_cast<std::ptrdiff_t>(n));
}

void CSession::RestoreLog(std::vector<LogRecord> records) {
  Guard log(m_csLog);
  m_log = std::move(records);
}

size_t CSession::LogSize() const {
  Guard log(m_csLog);
  return m_log.size();
}

bool HasWorkLeft(const CSession& session) {
  const int32_t retries = session.m_settings.DownloadRetries;
  CSession::Guard queue(session.m_csQueue);
  for (const CDownloadItem* item : session.m_queue) {
    const ItemState state = item->m_nState;
    if (state < ItemDone) return true;
    if (state == ItemBroken && item->m_nTries < retries) return true;
  }
  return false;
}
