// One entry of a session's queue: its URL, state, priority, tries, bytes and kind, and the
// open transfer that another thread may abort. The pipeline's steps on an entry are free
// functions in links and fetch; this class keeps the operations of its own record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/outcome.h"
#include "core/ref_counted.h"
#include "core/states.h"
#include "settings/shared_value.h"

class CSession;
class Transfer;

// The longest URL an entry may have. Servers refuse longer request lines anyway, and a page of
// links on a URL of megabytes would otherwise cost megabytes per link.
inline constexpr size_t MaxUrlBytes = 8192;

// An immutable text that many entries hold as one copy: the URL of the page their links were
// found on. An empty text holds nothing at all.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text)  // NOLINT: implicit by design
      : m_text(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT

  const std::string& Get() const { return m_text ? *m_text : Empty(); }
  operator const std::string&() const { return Get(); }  // NOLINT
  bool empty() const { return !m_text; }
  // True when both hold the same one copy (two empty texts hold none).
  bool SharesWith(const SharedText& other) const { return m_text && m_text == other.m_text; }

  friend bool operator==(const SharedText& a, std::string_view b) { return a.Get() == b; }

 private:
  static const std::string& Empty();
  std::shared_ptr<const std::string> m_text;
};

// What a page needs to show, when an entry was queued as such: how its body is judged, and
// whether it is scanned as a style sheet. Data is a file the browser reads for the page on its
// own (a web app manifest, a search description); Download a file the page offers with
// <a download>, which is part of the copy but never spans hosts.
enum class RequisiteKind : uint8_t {
  None,
  Image,
  StyleSheet,
  Script,
  Font,
  Svg,
  Media,
  Data,
  Download
};

// A body that broke off after its first MiB, kept in a hidden file to be continued with a range
// request: the file, the validator that asks the server whether it still is that body, and the
// whole body's announced length.
struct PartialBody {
  std::string file;       // the hidden file, a local path as m_strLocalFile (below DownloadPath)
  std::string validator;  // the answer's ETag, else its Last-Modified text, as sent
  int64_t total = 0;      // the announced length of the whole body; 0 when none was
};

// What the worker learnt of an entry's answer besides its state, for the journal (which holds it
// from the entry's processing until its outcome is written).
struct EntryAnswer {
  std::string finalUrl;  // where a redirected answer came from
  std::string etag;
  int64_t lastModified = 0;  // seconds since 1970; 0 when the answer had none
  uint8_t savedKind = 0;     // SavedFiles::Kind + 1 for a file the link conversion rewrites
};

class CDownloadItem : public CRefCounted {
 public:
  CDownloadItem() = default;

  // Fills a constructed entry; false (and nothing changed) when the URL is empty. Called before
  // the entry is shared. Sets the priority from the session's PriorityFilter when it is in use.
  bool Init(CSession& session, std::string url, SharedText referer, bool bFile, int16_t level);

  // Ends the entry in the outcome's state and logs its message with the entry's URL. Nothing
  // happens when the entry already has that state. A reason that is not empty (the library's
  // error text, the status line, a path and the system's error) follows as its own record,
  // "Reason: %s.", of the outcome's kind. Runs on the session's worker.
  void SetOutcome(CSession& session, const Outcome& outcome);

  // Aborts the open transfer, from any thread. The caller holds the session's m_csSession, under
  // which the worker publishes and withdraws m_pFile. aborted becomes true when it took effect.
  void Abort(bool& aborted);

  // True while a fetch is in progress (connecting, receiving or parsing).
  bool IsActive() const;

  // The entry's URL as the referer of the links queued from its page: one copy for all of them,
  // made when the first is queued. Link admission calls it under the session's m_csQueue.
  const SharedText& UrlAsReferer();

  // Fixed once Init has run (before the entry is queued): read by any thread without a lock.
  std::string m_strUrl;
  SharedText m_strReferer;
  bool m_bFile = false;
  int16_t m_nLevel = 0;
  RequisiteKind m_nRequisite = RequisiteKind::None;

  // Written by the worker, read by the views: atomics.
  AtomicField<ItemState> m_nState = ItemWaiting;
  AtomicField<int32_t> m_nPriority = PriorityNormal;  // changed under m_csQueue
  AtomicField<int16_t> m_nTries = 0;
  // The entry's number in its session, in the order entries were queued (from 0); set when it
  // is queued, under the session's m_csQueue. (Here, where it costs no room.)
  uint32_t m_nId = 0;
  AtomicField<uint64_t> m_nBytes = 0;
  AtomicField<int64_t> m_nLength = 0;      // the length the server announced; 0: none announced
  AtomicField<int32_t> m_nIconIndex = -1;  // the log view's own
  AtomicField<bool> m_bHtml = false;
  AtomicField<bool> m_bAborted = false;
  AtomicField<bool> m_bNoSave = false;
  AtomicField<bool> m_bRemoved = false;  // taken out of its session's queue

  // The file the entry was saved as (a path below DownloadPath with '\' separators); set by the
  // worker under the session's m_csQueue once the file stands, empty before.
  std::string m_strLocalFile;

  // The worker's own (and a replay's, before the session is shared): the kept partial body;
  // null when there is none.
  std::unique_ptr<PartialBody> m_pPartial;

  // The open transfer; set and cleared by the fetch under m_csSession. Not owned here.
  Transfer* m_pFile = nullptr;

 private:
  SharedText m_urlAsReferer;  // under the session's m_csQueue
};
