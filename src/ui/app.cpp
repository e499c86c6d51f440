#include "ui/app.h"

#include <curl/curl.h>
#include <wx/cmdline.h>
#include <wx/msgdlg.h>
#include <wx/uilocale.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "core/frame_sink.h"
#include "fetch/http_pipeline.h"
#include "platform/profile_store.h"
#include "settings/messages.h"
#include "ui/about_dlg.h"
#include "ui/ask_user.h"
#include "ui/command_ids.h"
#include "ui/doc.h"
#include "ui/main_frame.h"
#include "ui/modal_stack.h"
#include "ui/translations.h"

namespace {

// The desktop program reports a failed assertion on stderr instead of a dialog.
void AssertToStderr(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg) {
  std::fprintf(stderr, "netgarner: assertion failed at %s:%d in %s: %s %s\n",
               static_cast<const char*>(file.utf8_str()), line,
               static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
               static_cast<const char*>(msg.utf8_str()));
}

}  // namespace

CMainApp* GetMainApp() { return dynamic_cast<CMainApp*>(wxApp::GetInstance()); }

CMainApp::CMainApp() {
  wxSetAssertHandler(AssertToStderr);
  SetAppName("Netgarner");
  SetVendorName("Ostervang");
  Bind(wxEVT_MENU, &CMainApp::OnAppAbout, this, WxId(ID_APP_ABOUT));
  Bind(wxEVT_UPDATE_UI, &CMainApp::OnUpdateAppAbout, this, WxId(ID_APP_ABOUT));
}

CMainApp::~CMainApp() = default;

// A name on the command line that is not an option is accepted and ignored: there is no
// document file to open.
void CMainApp::OnInitCmdLine(wxCmdLineParser& parser) {
  wxApp::OnInitCmdLine(parser);
  parser.AddParam("file", wxCMD_LINE_VAL_STRING,
                  wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
}

bool CMainApp::OnInit() {
  if (!wxApp::OnInit()) return false;  // the command line
  if (!InitPlatform()) return false;
  return StartProgram();
}

bool CMainApp::InitPlatform() {
  if (!m_bCurlReady) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      (void)AskUser(IDS_SOCKETS_FAILED, wxOK);
      return false;
    }
    m_bCurlReady = true;
  }
  SetUpTranslations();
  // Digit grouping and times follow the user; numbers inside the program stay in the "C" form,
  // or a decimal comma would reach every strtod and printf of the core.
  (void)wxUILocale::UseDefault();
  std::setlocale(LC_NUMERIC, "C");
  return true;
}

bool CMainApp::StartProgram() {
  std::string error;
  m_profile = OpenFileProfileStore(DefaultProfilePath(), error);
  if (!m_profile) {
    wxMessageBox(wxString::FromUTF8(error), "Netgarner", wxOK | wxICON_ERROR);
    return false;
  }
  SetFrameSink(&m_frameQueue);
  m_pipeline = std::make_unique<HttpItemPipeline>();
  m_doc = std::make_unique<CDoc>(*m_profile, *m_pipeline);
  m_doc->SetSessionListPath(CDoc::SessionListPathFor(DefaultProfilePath()));
  auto* frame = new CMainFrame(*m_doc, *m_profile, m_frameQueue);
  m_pFrame = frame;
  m_doc->SetFrame(frame);
  SetTopWindow(frame);
  frame->Show();
  m_doc->ReopenStoppedSessions();
  return true;
}

void CMainApp::EndProgram() {
  // Writes both profile sections, then stops and joins whatever still runs.
  m_doc.reset();
  SetFrameSink(nullptr);
  m_pipeline.reset();
  m_profile.reset();
}

int CMainApp::OnExit() {
  EndProgram();
  if (m_bCurlReady) curl_global_cleanup();
  m_bCurlReady = false;
  return wxApp::OnExit();
}

void CMainApp::OnAppAbout(wxCommandEvent&) {
  CAboutDlg about(GetTopWindow());
  CModalStack::Entry open(&about);
  about.ShowModal();
}

void CMainApp::OnUpdateAppAbout(wxUpdateUIEvent& event) { event.Enable(true); }
