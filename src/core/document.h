// The window-free core of the document: the preferences, the defaults for new sessions and the
// scheduler, the periodic tick, and the set-up of new sessions. Both front ends build on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/item_pipeline.h"
#include "core/ref_counted.h"
#include "core/session_manager.h"
#include "core/states.h"
#include "settings/global_settings.h"
#include "settings/session_settings.h"

class CSession;
class ProfileStore;

// What a new-session command asks for, in the words of the source pages.
struct NewSessionRequest {
  int32_t type = SessionHtmlScan;  // or SessionImageScan
  // HTML Scan: the start URL as typed. Image Scan: the sample URL of the series as typed. A
  // login written into it becomes the session's unless user is given (SplitSourceUrl).
  std::string url;
  std::string user;
  std::string password;
  // The user's own values (the pages' edits, the command line's --set): applied last, after
  // the site section and the local-source defaults, so that they win.
  std::function<void(CSession&)> userValues;
};

// Runs entirely on the user-interface thread (the command line's main loop). Owns the records
// every session points to, so it must outlive every worker: its manager joins them all when it
// goes, before the records do.
class CDocCore {
 public:
  // Reads section "Settings" into m_globals and "Session" into m_defaults. The store and the
  // pipeline must outlive the document.
  CDocCore(ProfileStore& profile, ItemPipeline& pipeline,
           CSessionManager::ThreadStarter starter = {});
  // Writes both sections when SetSaveOnExit(true) was called, then lets the manager stop and
  // join what still runs and release every session.
  ~CDocCore();
  CDocCore(const CDocCore&) = delete;
  CDocCore& operator=(const CDocCore&) = delete;

  // The desktop program saves at exit; the command line only when it stores new defaults.
  void SetSaveOnExit(bool save) { m_bSaveOnExit = save; }
  // Writes both sections now and makes them durable; false when the store could not be written.
  [[nodiscard]] bool SaveProfile();

  // The frame's timer and every WM_APP_TICKNOW: Threads becomes the scheduler's limit, the
  // scheduler ticks; a change posts WM_APP_SESSIONCHANGED then WM_APP_RELOADLOG, and with
  // QuitWhenDone, once some session was admitted and none runs, WM_CLOSE. Returns what the
  // scheduler's tick returned.
  bool OnTick();

  // A new session set up as the source pages leave it on OK: constructed, the defaults copied,
  // the URL's login moved out and its fragment cut, the cleaned URL (Image Scan: the sample as
  // typed, its format and first number, the cleaned template as m_strUrl), the site section of the
  // ini file, the local-source defaults when the site gave no download path, then the request's own
  // values. Not yet queued or scheduled; the holder owns the session's only reference.
  CRefHolder<CSession> PrepareSession(const NewSessionRequest& request);
  // Builds the first queue entries and hands the session to the scheduler, then asks the frame
  // for a tick and a refresh. The scheduler takes a reference of its own: the caller's stays.
  void SubmitSession(CSession& session);
  // PrepareSession and SubmitSession; returns a reference for the caller.
  CRefHolder<CSession> NewSession(const NewSessionRequest& request);

  // A session rebuilt from the journal at path: set up from the journal's own record of it (type,
  // URL, user name, settings; the password is never in a journal and stays empty), then every
  // entry, state, file, log record and counter replayed, and the journal continued. Closed and
  // m_bResumable, not yet known to the scheduler; null with error set when the file is no journal
  // that can be continued. into, when given, is a session PrepareSession made and nothing else
  // touched: it is rebuilt in place (keeping its id) rather than a new one made.
  CRefHolder<CSession> ReopenSession(const std::string& journalPath, std::string& error,
                                     CRefHolder<CSession> into = {});
  // A reopened session listed as stopped (the scheduler's finished list), waiting for Resume.
  void AddStoppedSession(CSession& session);
  // A closed session with work left waits again for the scheduler, its log and counts going on;
  // false (nothing changed) when it is not closed or has nothing left to do.
  bool ResumeSession(CSession& session);

  // Where new sessions write their journals (JournalFolder(); tests point it elsewhere).
  std::string m_strJournalFolder;

  GlobalSettings m_globals;
  SessionSettings m_defaults;
  // Declared after the records it points into, so it goes (joining every worker) before them.
  CSessionManager m_manager;

 private:
  // A new session's journal, where it keeps one (KeepJournal); a journal that cannot be made is
  // logged and the session runs without.
  void OpenJournal(CSession& session);

  ProfileStore& m_profile;
  bool m_bSaveOnExit = false;
};
