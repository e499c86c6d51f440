#include "ui/doc.h"

#include <wx/app.h>
#include <wx/intl.h>

#include <algorithm>
#include <system_error>

#include "core/frame_sink.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "core/session_journal.h"
#include "core/session_manager.h"
#include "core/states.h"
#include "platform/file_write.h"
#include "platform/paths.h"
#include "platform_gui/shell.h"
#include "settings/messages.h"
#include "sheets/session_sheet.h"
#include "sheets/sheet_message.h"
#include "ui/ask_user.h"
#include "ui/command_ids.h"

CDoc::CDoc(ProfileStore& profile, ItemPipeline& pipeline) : CDocCore(profile, pipeline) {
  // The desktop program writes both sections at exit, as it always has.
  SetSaveOnExit(true);
  Bind(wxEVT_MENU, &CDoc::OnNewHtmlScan, this, WxId(ID_FILE_NEWHTMLSCAN));
  Bind(wxEVT_MENU, &CDoc::OnNewImageScan, this, WxId(ID_FILE_NEWIMAGESCAN));
  Bind(wxEVT_MENU, &CDoc::OnProperties, this, WxId(ID_EDIT_PROPERTIES));
  Bind(wxEVT_MENU, &CDoc::OnBrowse, this, WxId(ID_EDIT_BROWSE));
  Bind(wxEVT_MENU, &CDoc::OnPreferences, this, WxId(ID_VIEW_PREFERENCES));
  Bind(wxEVT_UPDATE_UI, &CDoc::OnUpdateSessionCommand, this, WxId(ID_EDIT_BROWSE));
  Bind(wxEVT_UPDATE_UI, &CDoc::OnUpdateSessionCommand, this, WxId(ID_EDIT_PROPERTIES));
  Bind(wxEVT_MENU, &CDoc::OnResume, this, WxId(ID_EDIT_RESUME));
  Bind(wxEVT_UPDATE_UI, &CDoc::OnUpdateResume, this, WxId(ID_EDIT_RESUME));
  for (int32_t id : {ID_FILE_NEWHTMLSCAN, ID_FILE_NEWIMAGESCAN, ID_VIEW_PREFERENCES}) {
    Bind(wxEVT_UPDATE_UI, &CDoc::OnUpdateSheetCommand, this, WxId(id));
  }
  // The pages' warnings and questions are the program's message boxes, counted as open modal
  // windows like every other.
  SetSheetMessageBox([](const wxString& text, long style, wxWindow* parent) {
    return AskUserText(text, style, 0, parent);
  });
}

CDoc::~CDoc() = default;

void CDoc::AddView(CView& view) {
  if (std::find(m_views.begin(), m_views.end(), &view) == m_views.end()) m_views.push_back(&view);
}

void CDoc::RemoveView(CView& view) { std::erase(m_views, &view); }

void CDoc::UpdateAllViews(CView* sender, ViewHint hint) {
  for (CView* view : m_views) {
    if (view != sender) view->OnUpdate(sender, hint);
  }
}

CSession* CDoc::GetCurrentSession() const {
  int32_t id = -1;
  for (const CView* view : m_views) {
    id = view->GetSelectedSessionId();
    if (id >= 0) break;
  }
  if (id < 0) return nullptr;
  CSessionManager::Guard lock(m_manager.m_cs);
  return m_manager.Find(id);
}

CDoc::DialogEntry::DialogEntry(CDoc& doc, wxDialog* sheet) : m_doc(doc), m_open(sheet) {
  m_doc.m_nEntry.fetch_add(1);
}
CDoc::DialogEntry::~DialogEntry() { m_doc.m_nEntry.fetch_sub(1); }

wxWindow* CDoc::SheetParent() const {
  if (m_pFrame) return m_pFrame;
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

int CDoc::RunSheet(CSessionSheet& sheet) {
  DialogEntry entry(*this, &sheet);
  return sheet.ShowModal();
}

void CDoc::OnNewHtmlScan(wxCommandEvent&) { OnNewHtmlScan(nullptr); }
void CDoc::OnNewImageScan(wxCommandEvent&) { OnNewImageScan(nullptr); }
void CDoc::OnNewHtmlScan(const ScanSource* source) { NewScan(SessionHtmlScan, source); }
void CDoc::OnNewImageScan(const ScanSource* source) { NewScan(SessionImageScan, source); }

void CDoc::NewScan(int32_t type, const ScanSource* source) {
  // The command owns the session's only reference until the scheduler takes one of its own.
  CRefHolder<CSession> session = CRefHolder<CSession>::Adopt(new CSession());
  session->CopySettings(type, m_defaults, &m_globals);
  GuardedString& url = type == SessionImageScan ? session->m_strImageUrl : session->m_strUrl;
  if (source) {
    url = source->url;
    session->m_strUser = source->user;
    session->m_strPassword = source->password;
  } else {
    url = "http://";
  }
  int result = wxID_CANCEL;
  {
    CSessionSheet sheet(SheetParent(),
                        type == SessionImageScan ? CSessionSheet::Kind::NewImageScan
                                                 : CSessionSheet::Kind::NewHtmlScan,
                        *session);
    result = RunSheet(sheet);
  }
  if (result == wxID_OK) SubmitSession(*session);
}

void CDoc::OnProperties(wxCommandEvent&) {
  CSession* current = GetCurrentSession();
  if (!current) return;
  // Held for the sheet's whole life: a tick that removes the session meanwhile cannot destroy
  // it under the pages; it only makes the scheduler's look-up fail.
  CRefHolder<CSession> session(current);
  const int32_t id = current->m_nId;
  auto alive = [this, current, id] {
    CSessionManager::Guard lock(m_manager.m_cs);
    return m_manager.Find(id) == current;
  };
  {
    CSessionSheet sheet(SheetParent(), CSessionSheet::Kind::Properties, *session, alive);
    (void)RunSheet(sheet);
  }
  PostToFrame(WM_APP_TICKNOW, 0, 0);
  PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
}

void CDoc::OnPreferences(wxCommandEvent&) {
  CRefHolder<CSession> temporary = CRefHolder<CSession>::Adopt(new CSession());
  temporary->CopySettings(SessionTemporary, m_defaults, &m_globals);
  {
    CSessionSheet sheet(SheetParent(), CSessionSheet::Kind::Preferences, *temporary);
    (void)RunSheet(sheet);
  }
  // Whatever the sheet returned: a cancelled sheet wrote nothing into the copy.
  m_defaults = temporary->m_settings;
}

void CDoc::OnUpdateSheetCommand(wxUpdateUIEvent& event) { event.Enable(true); }

void CDoc::OnBrowse(wxCommandEvent&) {
  CSession* session = GetCurrentSession();
  if (!session) return;
  std::string folder;
  {
    CSession::Guard lock(session->m_csSession);
    folder = session->m_settings.DownloadPath.Get();
  }
  // The folder may not exist yet: only a desktop with nothing to open folders is reported.
  if (!OpenWithShell(folder)) {
    (void)AskUserText(wxString::FromUTF8(ScreenMessage(IDS_NO_FILE_MANAGER, folder)), wxOK,
                      wxICON_EXCLAMATION);
  }
}

void CDoc::OnUpdateSessionCommand(wxUpdateUIEvent& event) {
  event.Enable(GetCurrentSession() != nullptr);
}

bool CDoc::IsStopped(CSession& session) {
  return session.m_nState.Get() == SessionClosed &&
         (session.m_bResumable.Get() || HasWorkLeft(session));
}

void CDoc::OnResume(wxCommandEvent&) {
  CSession* session = GetCurrentSession();
  if (!session || !IsStopped(*session)) return;
  if (!ResumeSession(*session)) return;
  PostToFrame(WM_APP_TICKNOW, 0, 0);
  PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
}

void CDoc::OnUpdateResume(wxUpdateUIEvent& event) {
  CSession* session = GetCurrentSession();
  event.Enable(session && IsStopped(*session));
}

namespace {

constexpr const char* kSessionListName = "StoppedSessions.txt";
// A list longer than this was not written by the program; what lies beyond is not read.
constexpr uint64_t kSessionListLimit = 64 * 1024;
// The box names at most this many journals that could not be reopened.
constexpr size_t kListedFailures = 10;

}  // namespace

std::string CDoc::SessionListPathFor(const std::string& profilePath) {
  if (profilePath.empty()) return GetUserConfigFolder() + kSessionListName;
  return PathToUtf8(Utf8ToPath(profilePath).parent_path() / kSessionListName);
}

bool CDoc::SaveSessionList() {
  if (m_strSessionList.empty()) return true;
  std::string text;
  {
    CSessionManager::Guard lock(m_manager.m_cs);
    CSessionManager::SessionList sessions;
    m_manager.Snapshot(sessions);
    std::vector<std::string> names;
    for (CSession* session : sessions) {
      // Sessions that did not stop in time still run: what they have in flight is work left.
      if (!session->m_pJournal || !(session->m_bResumable.Get() || HasWorkLeft(*session))) continue;
      const std::string name = PathToUtf8(Utf8ToPath(session->m_pJournal->Path()).filename());
      if (!IsJournalFileName(name) || std::find(names.begin(), names.end(), name) != names.end())
        continue;
      names.push_back(name);
      text += name + "\n";
    }
  }
  const std::filesystem::path path = Utf8ToPath(m_strSessionList);
  std::error_code ec;
  if (text.empty()) {
    std::filesystem::remove(path, ec);
    return !ec;
  }
  std::filesystem::create_directories(path.parent_path(), ec);
  // Under a temporary name until it is whole, then renamed over the old list.
  OutputFile file(PathToUtf8(path.parent_path()), m_strSessionList);
  return file.Write(text.data(), text.size()) && file.Commit();
}

void CDoc::ReopenStoppedSessions() {
  if (m_strSessionList.empty()) return;
  std::string text;
  if (!ReadFileBytes(m_strSessionList, text, kSessionListLimit)) return;  // none was saved
  // Read once: the sessions still stopped at the next close are written again then.
  std::error_code ec;
  std::filesystem::remove(Utf8ToPath(m_strSessionList), ec);

  std::vector<std::string> names;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The list is outside input: only the journals' own names, each once, lead to a file.
    if (IsJournalFileName(line) && std::find(names.begin(), names.end(), line) == names.end())
      names.push_back(line);
  }

  std::vector<std::string> failures;
  const std::filesystem::path folder = Utf8ToPath(m_strJournalFolder);
  bool added = false;
  for (const std::string& name : names) {
    std::string error;
    CRefHolder<CSession> session = ReopenSession(PathToUtf8(folder / Utf8ToPath(name)), error);
    if (session) {
      AddStoppedSession(*session);
      added = true;
    } else {
      failures.push_back(error.find(name) != std::string::npos ? error : name + ": " + error);
    }
  }
  if (added) PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
  if (failures.empty()) return;
  wxString message = _("These stopped sessions could not be opened again:");
  for (size_t i = 0; i < failures.size() && i < kListedFailures; ++i)
    message += "\n" + wxString::FromUTF8(failures[i]);
  if (failures.size() > kListedFailures) message += "\n...";
  (void)AskUserText(message, wxOK, wxICON_EXCLAMATION);
}
