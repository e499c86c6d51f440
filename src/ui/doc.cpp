#include "ui/doc.h"

#include "core/session.h"
#include "core/session_manager.h"
#include "platform_gui/shell.h"
#include "ui/command_ids.h"
#include "ui/main_frame.h"
#include "ui/session_view.h"

CDoc::CDoc(ProfileStore& profile, ItemPipeline& pipeline) : CDocCore(profile, pipeline) {
  // The desktop program writes both sections at exit, as it always has.
  SetSaveOnExit(true);
  Bind(wxEVT_MENU, &CDoc::OnNewHtmlScan, this, WxId(ID_FILE_NEWHTMLSCAN));
  Bind(wxEVT_MENU, &CDoc::OnNewImageScan, this, WxId(ID_FILE_NEWIMAGESCAN));
  Bind(wxEVT_MENU, &CDoc::OnProperties, this, WxId(ID_EDIT_PROPERTIES));
  Bind(wxEVT_MENU, &CDoc::OnBrowse, this, WxId(ID_EDIT_BROWSE));
  Bind(wxEVT_MENU, &CDoc::OnPreferences, this, WxId(ID_VIEW_PREFERENCES));
  Bind(wxEVT_UPDATE_UI, &CDoc::OnUpdateSessionCommand, this, WxId(ID_EDIT_BROWSE));
  for (int32_t id :
       {ID_FILE_NEWHTMLSCAN, ID_FILE_NEWIMAGESCAN, ID_EDIT_PROPERTIES, ID_VIEW_PREFERENCES}) {
    Bind(wxEVT_UPDATE_UI, &CDoc::OnUpdateSheetCommand, this, WxId(id));
  }
}

CDoc::~CDoc() = default;

CSession* CDoc::GetCurrentSession() const {
  CSessionView* view = m_pFrame ? m_pFrame->GetSessionView() : nullptr;
  if (!view) return nullptr;
  const int32_t id = view->GetSelectedSessionId();
  if (id < 0) return nullptr;
  CSessionManager::Guard lock(m_manager.m_cs);
  return m_manager.Find(id);
}

CDoc::DialogEntry::DialogEntry(CDoc& doc, wxDialog* sheet) : m_doc(doc), m_open(sheet) {
  m_doc.m_nEntry.fetch_add(1);
}
CDoc::DialogEntry::~DialogEntry() { m_doc.m_nEntry.fetch_sub(1); }

// The four sheet commands open the property sheets, which come with the property pages; until
// then their update handler keeps them disabled and their handlers only take the entry.
void CDoc::OnNewHtmlScan(wxCommandEvent&) { DialogEntry entry(*this, nullptr); }
void CDoc::OnNewImageScan(wxCommandEvent&) { DialogEntry entry(*this, nullptr); }
void CDoc::OnProperties(wxCommandEvent&) { DialogEntry entry(*this, nullptr); }
void CDoc::OnPreferences(wxCommandEvent&) { DialogEntry entry(*this, nullptr); }

void CDoc::OnUpdateSheetCommand(wxUpdateUIEvent& event) { event.Enable(false); }

void CDoc::OnBrowse(wxCommandEvent&) {
  CSession* session = GetCurrentSession();
  if (!session) return;
  std::string folder;
  {
    CSession::Guard lock(session->m_csSession);
    folder = session->m_settings.DownloadPath.Get();
  }
  // The shell's answer is not reported; the folder may not exist yet.
  (void)OpenWithShell(folder);
}

void CDoc::OnUpdateSessionCommand(wxUpdateUIEvent& event) {
  event.Enable(GetCurrentSession() != nullptr);
}
