/*
 * Turns a request or a saved journal into a session and passes it to the scheduler, whose progress
 * each tick reports to the frame as posted messages. A new session goes through preparation,
 * journal opening and queue building before the manager sees it; a reopened one is replayed first,
 * then listed as stopped until it is resumed. The sessions draw on the shared preferences and
 * defaults, which are read from the profile at construction and written back on request.
 */
#include "core/document.h"

#include <utility>

#include "core/frame_sink.h"
#include "core/scan_setup.h"
#include "core/session.h"
#include "core/session_journal.h"
#include "core/states.h"
#include "platform/profile_store.h"
#include "settings/messages.h"

CDocCore::CDocCore(ProfileStore& profile, ItemPipeline& pipeline,
                   CSessionManager::ThreadStarter starter)
    : m_manager(pipeline, std::move(starter)), m_profile(profile) {
  m_globals.ReadProfile(m_profile);
  m_defaults.ReadProfile(m_profile);
  m_strJournalFolder = JournalFolder();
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
  // Copied on each tick, so a changed thread count takes hold at the next one.
  m_manager.m_nMaxRunning = m_globals.Threads.Get();
  const bool changed = m_manager.Tick();
  if (changed) {
    PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
    PostToFrame(WM_APP_RELOADLOG, 0, 0);
  }
  // Tested on every tick, not only after a change, so switching the option on once all sessions
  // have ended still closes the frame. The started count keeps a program that has not run anything
  // yet from closing at its first tick.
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
    // The range starts as the sample's own number: a first number of 7 gives 7 to 7, a single
    // entry, unless the request's own values widen it.
    session->m_nImageLast = source.imageFirst;
  }
  session->m_strUser = source.user;
  session->m_strPassword = source.password;
  {
    // The inner block releases the lock before the request's values take it again below.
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
  // The journal is attached before the queue is built and before the scheduler can start the
  // session.
  OpenJournal(session);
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

CRefHolder<CSession> CDocCore::ReopenSession(const std::string& journalPath, std::string& error,
                                             CRefHolder<CSession> into) {
  // A session passed in is moved from the caller, so a failure below drops that reference too and
  // the caller is left with the error text alone.
  CRefHolder<CSession> session =
      into ? std::move(into) : CRefHolder<CSession>::Adopt(new CSession());
  session->m_strPassword = std::string();  // a journal has none: the caller gives it again
  // The journal's own settings go over the defaults; a value it lacks keeps today's default.
  session->CopySettings(SessionTemporary, m_defaults, &m_globals);
  uint64_t goodBytes = 0;
  if (!ReplayJournal(*session, journalPath, goodBytes, error)) return {};
  // Needs the replay's results: the byte count at which to carry on, and the settings that decide
  // the download folder.
  session->m_pJournal =
      SessionJournal::Continue(journalPath, goodBytes, DownloadFolder(*session), error);
  if (!session->m_pJournal) return {};
  session->m_nState = SessionClosed;
  // Lets ResumeSession accept the session without asking whether work is left.
  session->m_bResumable = true;
  return session;
}

void CDocCore::AddStoppedSession(CSession& session) {
  session.AddRef();  // the scheduler's own; the caller keeps its reference
  m_manager.AddFinished(&session);
  PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
}

bool CDocCore::ResumeSession(CSession& session) {
  if (session.m_nState != SessionClosed) return false;
  if (!session.m_bResumable && !HasWorkLeft(session)) return false;
  // The last test that can refuse; logging and posting wait for it, so a refused resume leaves no
  // record.
  if (!m_manager.Requeue(&session)) return false;
  session.Log(LogInfo, IDS_SESSION_RESUMED, std::string());
  PostToFrame(WM_APP_TICKNOW, 0, 0);
  PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
  return true;
}

void CDocCore::OpenJournal(CSession& session) {
  // A session that already has a journal, such as a reopened one, keeps it.
  if (session.m_pJournal || !session.m_settings.KeepJournal || m_strJournalFolder.empty()) return;
  if (session.m_nType != SessionHtmlScan && session.m_nType != SessionImageScan) return;
  const std::string downloadFolder = DownloadFolder(session);
  // An update run asks with what the last run of its URL and folder was told.
  if (session.m_nType == SessionHtmlScan && session.m_settings.DuplicateAction == DuplicateUpdate)
    session.m_pRecordedEtags = RecordedEtags(m_strJournalFolder, session, downloadFolder);
  std::string error;
  session.m_pJournal = SessionJournal::Create(session, m_strJournalFolder, downloadFolder, error);
  if (!session.m_pJournal) session.Log(LogWarning, IDS_JOURNAL_FAILED, error);
}
