#include "links/prefetch_filter.h"

#include <iterator>
#include <mutex>
#include <vector>

#include "core/download_item.h"
#include "core/session.h"
#include "links/url_resolve.h"
#include "platform/ascii.h"
#include "settings/filters.h"
#include "settings/global_settings.h"
#include "settings/ini_file.h"
#include "settings/messages.h"

static_assert(std::size(kBuiltInBannerKeywords) == 40);
static_assert(std::size(kBuiltInImageHosts) == 14);

namespace {

// Held only while the lists are filled; taken after the session's locks and before the lists'
// own leaf locks.
std::mutex& KeywordLoadMutex() {
  static std::mutex mutex;
  return mutex;
}

// The outside rules' test of a host that is no image host: the message that refuses it, or 0.
int32_t OutsideServerRule(bool preventDomain, bool preventUrl, std::string_view server,
                          std::string_view lowerHost) {
  if (!preventDomain && !preventUrl) return 0;
  if (lowerHost == AsciiLower(std::string(server))) return 0;
  return preventDomain ? IDS_OUTSIDE_DOMAIN : IDS_OUTSIDE_URL;
}

void CutBefore(std::string& text, char c) {
  const size_t at = text.find(c);
  if (at != std::string::npos) text.resize(at);
}

// The path cut before its last '/'; a path without '/' stays whole.
std::string Directory(std::string path) {
  const size_t last = path.rfind('/');
  if (last != std::string::npos) path.resize(last);
  return path;
}

// OutsideRule 1: the entry's folder is the start folder or one below it. The query plays no
// part: "list?next=/a/b" lies in the folder of "list".
bool InOrBelowStartFolder(std::string object, std::string start) {
  CutBefore(object, '?');
  CutBefore(start, '?');
  const std::string folder = Directory(CanonicalUrlPath(object));
  const std::string startFolder = Directory(CanonicalUrlPath(start));
  return folder.compare(0, startFolder.size(), startFolder) == 0 &&
         (folder.size() == startFolder.size() || folder[startFolder.size()] == '/');
}

StepResult Skipped(int32_t messageId) { return Outcome{ItemSkipped, messageId}; }

}  // namespace

void LoadKeywordLists(GlobalSettings& global) {
  if (global.BannerKeywords.Size() != 0) return;
  std::lock_guard<std::mutex> lock(KeywordLoadMutex());
  if (global.BannerKeywords.Size() != 0) return;  // another worker filled them meanwhile

  std::vector<std::string> banners(std::begin(kBuiltInBannerKeywords),
                                   std::end(kBuiltInBannerKeywords));
  std::vector<std::string> hosts(std::begin(kBuiltInImageHosts), std::end(kBuiltInImageHosts));
  IniFile ini;
  if (IniFile::Load(GetIniPath(), ini)) {
    for (std::string& keyword : ini.ReadNumberedList(kBannerProvidersSection)) {
      banners.push_back(std::move(keyword));
    }
    for (std::string& keyword : ini.ReadNumberedList(kImageProvidersSection)) {
      hosts.push_back(std::move(keyword));
    }
  }
  // Each list appears whole, image hosts first: a worker that finds BannerKeywords filled
  // without taking the lock also finds the image hosts complete.
  global.ImageHostKeywords.Append(hosts);
  global.BannerKeywords.Append(banners);
}

bool IsImageHost(std::string_view lowerHost, const std::vector<std::string>& imageHosts) {
  for (const std::string& keyword : imageHosts) {
    if (lowerHost.find(keyword) != std::string::npos) return true;
  }
  return false;
}

int32_t OutsideHostRule(bool preventDomain, bool preventUrl, std::string_view server,
                        std::string_view host, const std::vector<std::string>& imageHosts) {
  if (!preventDomain && !preventUrl) return 0;
  const std::string lowerHost = AsciiLower(std::string(host));
  if (IsImageHost(lowerHost, imageHosts)) return 0;
  return OutsideServerRule(preventDomain, preventUrl, server, lowerHost);
}

int32_t CheckRedirectHost(CSession& session, const std::string& host) {
  SharedStringList::Snapshot imageHosts;
  if (session.m_pGlobal) {
    LoadKeywordLists(*session.m_pGlobal);
    imageHosts = session.m_pGlobal->ImageHostKeywords.Get();
  }
  static const std::vector<std::string> kNone;
  const SessionSettings& settings = session.m_settings;
  return OutsideHostRule(settings.PreventOutsideDomain, settings.PreventOutsideURL,
                         session.m_strServer.Get(), host, imageHosts ? *imageHosts : kNone);
}

bool SpansHostForRequisite(const CDownloadItem& item, const CSession& session,
                           std::string_view host) {
  // A download offered on another host is that host's content, which the page only points to.
  return item.m_nRequisite != RequisiteKind::None && item.m_nRequisite != RequisiteKind::Download &&
         session.m_settings.SpanHostsForRequisites &&
         !EqualsIgnoringAsciiCase(host, session.m_strServer.Get());
}

StepResult CheckBeforeFetch(const CDownloadItem& item, const CSession& session,
                            const std::string& host, const std::string& object) {
  const std::string lowerHost = AsciiLower(host);
  const std::string lowerObject = AsciiLower(object);
  const std::string lowerStart = AsciiLower(session.m_strUrl.Get());

  SharedStringList::Snapshot banners;
  SharedStringList::Snapshot imageHosts;
  if (session.m_pGlobal) {
    LoadKeywordLists(*session.m_pGlobal);
    banners = session.m_pGlobal->BannerKeywords.Get();
    imageHosts = session.m_pGlobal->ImageHostKeywords.Get();
  }

  const SessionSettings& settings = session.m_settings;
  const bool imageHost = imageHosts && IsImageHost(lowerHost, *imageHosts);
  if (!imageHost && !SpansHostForRequisite(item, session, lowerHost)) {
    if (const int32_t refused =
            OutsideServerRule(settings.PreventOutsideDomain, settings.PreventOutsideURL,
                              session.m_strServer.Get(), lowerHost)) {
      return Skipped(refused);
    }
    // Both folders in one form: a start URL typed with a blank and its entries found with "%20"
    // (or the other way round) name the same folder.
    if (settings.PreventOutsideURL) {
      const bool inside = settings.OutsideRule == OutsideStartFolderAndBelow
                              ? InOrBelowStartFolder(object, session.m_strBasePath.Get())
                              : Directory(CanonicalUrlPath(object)) ==
                                    Directory(CanonicalUrlPath(session.m_strBasePath.Get()));
      if (!inside) return Skipped(IDS_OUTSIDE_URL);
    }
  }

  if (session.m_nType == SessionHtmlScan && settings.SkipBanners && banners) {
    for (const std::string& keyword : *banners) {
      if (lowerObject.find(keyword) != std::string::npos &&
          lowerStart.find(keyword) == std::string::npos) {
        return Skipped(IDS_IDENTIFIED_BANNER);
      }
    }
  }

  const std::string text = host + object;
  // The image name filter picks a gallery's images; what a page needs to show is kept anyway.
  if (item.m_bFile && item.m_nRequisite == RequisiteKind::None && settings.UseImageFileNameFilter &&
      !MatchFilterList(text, settings.ImageFileNameFilter)) {
    return Skipped(IDS_PATTERN_SKIPPED);
  }
  if (!item.m_bFile && settings.UseHtmlFileNameFilter && item.m_nLevel > 1 &&
      !MatchFilterList(text, settings.HtmlFileNameFilter)) {
    return Skipped(IDS_PATTERN_SKIPPED);
  }
  if (settings.UseExcludeFilter && item.m_nLevel > 1 &&
      MatchFilterList(text, settings.ExcludeFilter)) {
    return Skipped(IDS_PATTERN_SKIPPED);
  }
  return StepResult::Pass();
}
