// Link admission: decides whether a URL found on a page becomes a new queue entry of the
// session, as a page or as a file, at which level and with which referer.
#pragma once

#include <string>

#include "core/download_item.h"

class CSession;

// Offers url, found inside tagText (empty for made-up links) on the page of item, to the
// session's queue. True when a new entry was queued. Runs on the session's worker; takes
// m_csKnown for the repeat lookup and m_csQueue then m_csKnown for the insertion. A link that
// would take the queue past the session's limit is refused; the first such refusal logs 173. A
// URL longer than MaxUrlBytes that would be queued is refused and logged (175, skipped).
bool AddLink(CDownloadItem& item, CSession& session, const std::string& url,
             const std::string& tagText);

// Offers url, a requisite of the page (or style sheet) of item, to the session's queue: as a file
// of that kind at the item's own level, whatever FileExtensions and DownloadLevel say. A URL the
// session already queued is refused. Limits and locks as for AddLink.
bool AddRequisite(CDownloadItem& item, CSession& session, const std::string& url,
                  RequisiteKind kind);
