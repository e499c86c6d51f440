#include "sheets/source_rules.h"

#include "core/session.h"
#include "core/states.h"
#include "platform/ascii.h"
#include "platform/url_parts.h"

// The reference lets callers update the record, which lasts until the program ends and is separate
// from the image one.
RememberedLogin& LastHtmlLogin() {
  static RememberedLogin login;
  return login;
}

RememberedLogin& LastImageLogin() {
  static RememberedLogin login;
  return login;
}

bool SameLoginSite(const std::string& url, const std::string& rememberedUrl) {
  UrlParts a, b;
  if (!ParseUrl(url, a) || !ParseUrl(rememberedUrl, b)) return false;
  if (a.server.empty() || b.server.empty()) return false;
  return a.scheme == b.scheme && EqualsIgnoringAsciiCase(a.server, b.server) && a.port == b.port;
}

std::optional<RememberedLogin> LoginToOffer(const std::string& url, const RememberedLogin& last) {
  // An empty user name means that nothing is remembered.
  if (last.user.empty() || !SameLoginSite(url, last.url)) return std::nullopt;
  return last;
}

std::optional<std::string> PasswordToOffer(const std::string& url, const std::string& user,
                                           const RememberedLogin& last) {
  // The user name must match exactly, case included, before its password is offered.
  if (user.empty() || user != last.user || !SameLoginSite(url, last.url)) return std::nullopt;
  return last.password;
}

ImageRange ImageRange::FromParse(const ImageUrlParse& parse) {
  ImageRange range;
  range.format = parse.format;
  range.first = parse.first;
  // A fresh range holds one image, so CountText starts at "1".
  range.last = parse.first;
  range.largest = parse.largest;
  return range;
}

void ImageRange::MoveLastTo(int64_t wanted) { last = ClampImageLast(wanted, first, Ceiling()); }

std::string ImageRange::ToText() const { return FormatImageUrl(format, last); }

// Both ends count: first 3 and last 10 give 8. Widening last makes the subtraction 64-bit.
std::string ImageRange::CountText() const {
  return std::to_string(static_cast<int64_t>(last) - first + 1);
}

HtmlValues ReadHtmlValues(CSession& session) {
  CSession::Guard lock(session.m_csSession);
  return {session.m_strUrl.Get(), session.m_strUser.Get(), session.m_strPassword.Get()};
}

void CleanHtmlSource(HtmlValues& values) {
  SplitSourceUrl(values.url, values.user, values.password);
  values.url = CleanHtmlUrl(values.url);
}

void WriteHtmlValues(CSession& session, const HtmlValues& values) {
  CSession::Guard lock(session.m_csSession);
  session.m_strUrl = values.url;
  session.m_strUser = values.user;
  session.m_strPassword = values.password;
}

ImageValues ReadImageValues(CSession& session) {
  CSession::Guard lock(session.m_csSession);
  ImageValues values;
  values.sampleUrl = session.m_strImageUrl.Get();
  // The session's main URL holds the template here, while the URL the user entered is kept in
  // m_strImageUrl; WriteImageValues must mirror this.
  values.templateUrl = session.m_strUrl.Get();
  values.format = session.m_strImageFormat.Get();
  values.first = session.m_nImageFirst;
  values.last = session.m_nImageLast;
  values.user = session.m_strUser.Get();
  values.password = session.m_strPassword.Get();
  return values;
}

bool ParseImageSample(const std::string& sampleUrl, ImageUrlParse& out) {
  std::string sample = sampleUrl, user, password;
  SplitSourceUrl(sample, user, password);
  return ParseImageUrl(sample, out);
}

void SplitImageSample(ImageValues& values) {
  SplitSourceUrl(values.sampleUrl, values.user, values.password);
}

void WriteImageValues(CSession& session, const ImageValues& values) {
  CSession::Guard lock(session.m_csSession);
  session.m_strUrl = values.templateUrl;
  session.m_strImageUrl = values.sampleUrl;
  session.m_strImageFormat = values.format;
  session.m_nImageFirst = values.first;
  session.m_nImageLast = values.last;
  session.m_strUser = values.user;
  session.m_strPassword = values.password;
}

bool IsSourceEditable(const CSession& session) {
  const SessionState state = session.m_nState.Get();
  return state == SessionNew || state == SessionWaiting;
}

SheetSetUp::SheetSetUp(CSession& session) : m_session(session) {
  CSession::Guard lock(session.m_csSession);
  m_base = session.m_settings;
  if (session.m_pGlobal) m_nBaseThreads = session.m_pGlobal->Threads;
  m_bApplies = session.m_nState.Get() == SessionNew &&
               (session.m_nType == SessionHtmlScan || session.m_nType == SessionImageScan);
}

bool SheetSetUp::Accept(const StartSource& source) {
  if (!m_bApplies || !m_session.m_pGlobal) return false;
  CSession::Guard lock(m_session.m_csSession);
  m_session.m_settings = m_base;
  // A site section's MaxThreads from an earlier URL goes too.
  m_session.m_pGlobal->Threads = m_nBaseThreads;
  m_bSitePath = SetUpNewSession(m_session.m_settings, *m_session.m_pGlobal, source);
  return true;
}
