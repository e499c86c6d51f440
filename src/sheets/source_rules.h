// The window-free half of the source pages (Html Path, Image Path): the remembered logins and
// when they are offered, the number arithmetic of an image series, the values both pages read
// from and write into their session, and the set-up of a new session when they are left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/scan_setup.h"
#include "settings/session_settings.h"

class CSession;

// ---- the remembered logins ----

// The last login confirmed on a page of one kind: the URL (for the image page, the template),
// the user name and the password. Replaced only as a whole, by an OK with a user name.
struct RememberedLogin {
  std::string url;
  std::string user;
  std::string password;
};
// Process-wide, in memory only; user-interface thread only. Empty at start.
RememberedLogin& LastHtmlLogin();
RememberedLogin& LastImageLogin();

// Whether a login remembered for rememberedUrl may be offered for url: both name the same
// scheme, the same host (without regard to case) and the same port (a missing port is the
// scheme's own). A URL that does not parse, or a host that differs only after a shared
// beginning, never matches, so a password is not sent to a site it was not typed for.
bool SameLoginSite(const std::string& url, const std::string& rememberedUrl);

// The login to fill in when a page opens (or the image page parses its URL): the remembered one
// when its site is url's.
std::optional<RememberedLogin> LoginToOffer(const std::string& url, const RememberedLogin& last);
// The password to fill in when the user-name box is left: the remembered one when the typed user
// name is not empty, equals the remembered one, and url names the remembered site.
std::optional<std::string> PasswordToOffer(const std::string& url, const std::string& user,
                                           const RememberedLogin& last);

// ---- an image series on the Image Path page ----

// The numbers the page keeps for a parsed sample, with the up-down control's rules: the last
// number stays between first and Ceiling() (the largest number the format writes, capped so
// that no more than MaxQueuedEntries images are chosen).
struct ImageRange {
  std::string format;
  int32_t first = 0;
  int32_t last = 0;
  int32_t largest = 0;

  static ImageRange FromParse(const ImageUrlParse& parse);
  int32_t Ceiling() const { return ImageLastCeiling(first, largest); }
  // The up-down control moved to wanted: the new last number, clamped.
  void MoveLastTo(int64_t wanted);
  // The "&To:" text: the format applied to the last number.
  std::string ToText() const;
  // "Number of images:": last - first + 1 in decimal.
  std::string CountText() const;
};

// ---- the pages' values ----

struct HtmlValues {
  std::string url;
  std::string user;
  std::string password;
};
// The Html Path page's construction, under m_csSession.
HtmlValues ReadHtmlValues(CSession& session);
// The Html Path page's OK on a URL typed or handed in: the login written into the URL goes into
// the login boxes unless a user name is there already (SplitSourceUrl), the fragment goes, then
// the page's cleaning (CleanHtmlUrl).
void CleanHtmlSource(HtmlValues& values);
// Its OK: the URL written as it stands (the page cleans it first), with the login, under
// m_csSession.
void WriteHtmlValues(CSession& session, const HtmlValues& values);

struct ImageValues {
  std::string sampleUrl;    // m_strImageUrl, as typed
  std::string templateUrl;  // m_strUrl
  std::string format;       // m_strImageFormat
  int32_t first = 0;
  int32_t last = 0;
  std::string user;
  std::string password;
};
ImageValues ReadImageValues(CSession& session);
// The sample as the Image Path page numbers it while it is typed: without the login and
// fragment its OK will take out, so neither reaches the template or the format.
[[nodiscard]] bool ParseImageSample(const std::string& sampleUrl, ImageUrlParse& out);
// The Image Path page's OK on a sample typed or handed in: the login written into the sample
// goes into the login boxes unless a user name is there already, and the sample keeps neither
// it nor its fragment (SplitSourceUrl).
void SplitImageSample(ImageValues& values);
// The Image Path page's OK, under m_csSession; the template is written as it stands.
void WriteImageValues(CSession& session, const ImageValues& values);

// ---- a new session's set-up ----

// The set-up of a new HTML or Image Scan as its sheet makes it: each time the source page's URL is
// accepted (leaving the page, or OK on it), the session's settings (and the application's
// Threads) go back to those the sheet opened with and SetUpNewSession runs on them, so the pages
// show the site's values before their own edits are written. Nothing happens for any other
// session. User-interface thread only.
class SheetSetUp {
 public:
  // Takes the session's settings, under m_csSession.
  explicit SheetSetUp(CSession& session);
  // A new HTML or Image Scan, the only sessions that are set up.
  bool Applies() const { return m_bApplies; }
  // Sets the session up for the source, under m_csSession. False when it does not apply.
  bool Accept(const StartSource& source);
  // Whether the last set-up took a download path from the site section.
  bool SiteGavePath() const { return m_bSitePath; }

 private:
  CSession& m_session;
  SessionSettings m_base;
  int32_t m_nBaseThreads = 0;  // the application's Threads when the sheet opened
  bool m_bApplies = false;
  bool m_bSitePath = false;
};

// A page may change the source URL while the session has not started: in state SessionNew or
// SessionWaiting.
bool IsSourceEditable(const CSession& session);
