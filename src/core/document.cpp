#include "core/document.h"

#include <utility>

#include "core/frame_sink.h"
#include "core/page_rules.h"
#include "core/session.h"
#include "core/states.h"
#include "platform/profile_store.h"
#include "settings/site_overrides.h"

CDocCore::CDocCore(ProfileStore& profile, ItemPipeline& pipeline,
                   CSessionManager::ThreadStarter starter)
    : m_manager(pipeline, std::move(starter)), m_profile(profile) {
  m_globals.ReadProfile(m_profile);
  m_defaults.ReadProfile(m_profile);
}

CDocCore::~CDocCore() {
  // Failures to write the profile at exit are not reported: there is no one left to tell.
  if (m_bSaveOnExit) (void)SaveProfile();
}

bool CDocCore::SaveProfile() {
  m_globals.WriteProfile(m_profile);
  m_defaults.WriteProfile(m_profile);
  return m_profile.Flush();
}

bool CDocCore::OnTick() {
  m_manager.m_nMaxRunning = m_globals.Threads.Get();
  const bool changed = m_manager.Tick();
  if (changed) {
    PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
    PostToFrame(WM_APP_RELOADLOG, 0, 0);
  }
  if (m_globals.QuitWhenDone && m_manager.m_nStarted > 0 && m_manager.m_nRunning == 0) {
    RequestFrameClose();
  }
  return changed;
}

CRefHolder<CSession> CDocCore::PrepareSession(const NewSessionRequest& request) {
  CRefHolder<CSession> session = CRefHolder<CSession>::Adopt(new CSession());
  session->CopySettings(request.type, m_defaults, &m_globals);

  // The source page's OK.
  std::string url = request.url;
  std::string user = request.user;
  std::string password = request.password;
  SplitSourceUrl(url, user, password);
  if (request.type == SessionImageScan) {
    ImageUrlParse parse;
    (void)ParseImageUrl(url, parse);  // a sample without a number leaves all empty
    session->m_strImageUrl = url;
    session->m_strImageFormat = parse.format;
    session->m_nImageFirst = parse.first;
    session->m_nImageLast = parse.first;
    session->m_strUrl = CleanImageTemplate(parse.templateUrl);
  } else {
    session->m_strUrl = CleanHtmlUrl(url);
  }
  session->m_strUser = user;
  session->m_strPassword = password;

  // The Target Path page's construction, on the URL the session holds now.
  {
    CSession::Guard lock(session->m_csSession);
    const bool scan = session->m_nType == SessionHtmlScan || session->m_nType == SessionImageScan;
    int flag = 1;
    if (session->m_nState == SessionNew && scan) {
      ApplySiteOverrides(session->m_settings, m_globals, session->m_strUrl.Get(), flag);
    }
    if (flag == 1 && session->m_nState == SessionNew && scan) {
      std::string urlText = session->m_strUrl.Get();
      if (urlText.empty()) urlText = session->m_strImageUrl.Get();
      if (IsLocalSourceUrl(urlText)) ApplyLocalSourceDefaults(session->m_settings);
    }
  }

  if (request.userValues) {
    CSession::Guard lock(session->m_csSession);
    request.userValues(*session);
  }
  return session;
}

void CDocCore::SubmitSession(CSession& session) {
  (void)session.BuildQueue();
  session.AddRef();  // the scheduler's own; the caller keeps its reference
  m_manager.Add(&session);
  PostToFrame(WM_APP_TICKNOW, 0, 0);
  PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
}

CRefHolder<CSession> CDocCore::NewSession(const NewSessionRequest& request) {
  CRefHolder<CSession> session = PrepareSession(request);
  SubmitSession(*session);
  return session;
}
