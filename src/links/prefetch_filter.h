// The gate just before an entry is fetched: outside-domain and outside-URL restrictions (waived
// for known image hosts), banner recognition by keywords, and the three name-pattern filters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"
#include "core/session.h"

class CDownloadItem;
struct GlobalSettings;

// The built-in keyword tables, in their order; the ini's lists follow them.
inline constexpr std::string_view kBuiltInBannerKeywords[] = {
    "doubleclick", "sitemeter", "adclick", "ban/",   "-ads/",    "/ad.",    ".ad/",
    "click2net",   "click-",    "click.",  "click/", "exchange", "newads",  "adswap",
    "paid",        "thumb",     "thmb",    "/thn_",  "/tn_",     "/th_",    "/TN_",
    "/TH_",        "_t.",       "/t/",     "/th/",   "/tn/",     "mini/",   "avatar/",
    "/small",      "_logo.",    "join",    "banner", "button",   "counter", "traffic",
    "javascript",  "vbscript",  "blank",   "spacer", "menu-"};
inline constexpr std::string_view kBuiltInImageHosts[] = {
    "imagevenue", "imagehosting",     "imagehigh",   "imagepile",  "imageshack",
    "jpghosting", "freeimagehosting", "photobucket", "picsserver", "picserver",
    "img.",       "image.",           "images.",     "gallery."};

inline constexpr const char* kBannerProvidersSection = "BannerProviders";
inline constexpr const char* kImageProvidersSection = "ImageProviders";

// Fills BannerKeywords and ImageHostKeywords from the built-in tables and the ini's numbered
// lists when BannerKeywords is still empty; otherwise does nothing. Safe to call from any number
// of threads at once: the lists are filled once, and a caller that finds them empty returns
// only when they are complete. Whoever appends to BannerKeywords (the Ignore commands) calls it
// first, so that an early keyword cannot stand in for the whole table.
void LoadKeywordLists(GlobalSettings& global);

// True for a requisite on another host than the session's server while SpanHostsForRequisites
// is on: the outside rules let it through.
bool SpansHostForRequisite(const CDownloadItem& item, const CSession& session,
                           std::string_view host);

// The gate. host is the entry's host without port, object its path with query, both as the
// pipeline split them (empty when the URL does not split). Passes when the entry may be fetched,
// or gives the outcome that skips it. The caller holds m_csSession.
StepResult CheckBeforeFetch(const CDownloadItem& item, const CSession& session,
                            const std::string& host, const std::string& object)
    REQUIRES(session.m_csSession);

// True when any of the image-host keywords occurs in the host, given in lower case (the keywords
// are used as stored, as the gate does).
bool IsImageHost(std::string_view lowerHost, const std::vector<std::string>& imageHosts);

// The gate's outside rules as they apply to a host alone, for the target of a redirection: a
// host that is no image host and not the session's server (whole names, without regard to case)
// gives IDS_OUTSIDE_DOMAIN when preventDomain is set, else IDS_OUTSIDE_URL when preventUrl is;
// 0 when it passes. The outside-URL rule's directory test is left out: an ordinary redirection
// ('/docs' to '/docs/') changes the directory.
int32_t OutsideHostRule(bool preventDomain, bool preventUrl, std::string_view server,
                        std::string_view host, const std::vector<std::string>& imageHosts);

// OutsideHostRule with the session's settings, server and the application's image hosts. The
// caller holds m_csSession.
int32_t CheckRedirectHost(CSession& session, const std::string& host) REQUIRES(session.m_csSession);
