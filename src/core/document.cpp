#include "core/document.h"

#include <utility>

#include "core/frame_sink.h"
#include "core/scan_setup.h"
#include "core/session.h"
#include "core/states.h"
#include "platform/profile_store.h"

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

  // The source page's OK, then the set-up every new scan gets.
  const StartSource source =
      CleanStartSource(request.type, request.url, request.user, request.password);
  session->m_strUrl = source.url;
  if (request.type == SessionImageScan) {
    session->m_strImageUrl = source.imageUrl;
    session->m_strImageFormat = source.imageFormat;
    session->m_nImageFirst = source.imageFirst;
    session->m_nImageLast = source.imageFirst;
  }
  session->m_strUser = source.user;
  session->m_strPassword = source.password;
  {
    CSession::Guard lock(session->m_csSession);
    const bool scan = session->m_nType == SessionHtmlScan || session->m_nType == SessionImageScan;
    if (session->m_nState == SessionNew && scan) {
      (void)SetUpNewSession(session->m_settings, m_globals, source);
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

// Being written: lands in its own commit.
CRefHolder<CSession> CDocCore::ReopenSession(const std::string&, std::string& error) {
  error = "not built yet";
  return {};
}
void CDocCore::AddStoppedSession(CSession&) {}
bool CDocCore::ResumeSession(CSession&) { return false; }
