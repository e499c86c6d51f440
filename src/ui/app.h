// The desktop program's application object: start-up (network library, profile, language,
// locale, document, frame), the About box, and the end of the run.
#pragma once

#include <wx/app.h>
#include <wx/weakref.h>

#include <memory>

#include "core/frame_message_queue.h"

class CDoc;
class CMainFrame;
class HttpItemPipeline;
class ProfileStore;
class wxCmdLineParser;

class CMainApp : public wxApp {
 public:
  CMainApp();
  ~CMainApp() override;

  bool OnInit() override;
  int OnExit() override;
  void OnInitCmdLine(wxCmdLineParser& parser) override;

  // The start-up steps that hold for the whole process: the network library, the language and
  // the user's locale. False (after telling the user) when the network library failed.
  bool InitPlatform();
  // The profile, the document and the frame, shown. False when the profile cannot be read.
  bool StartProgram();
  // After the frame has gone: the document writes the profile and joins every worker.
  void EndProgram();

  CMainFrame* GetMainFrame() const { return m_pFrame.get(); }
  CDoc* GetDoc() const { return m_doc.get(); }
  FrameMessageQueue& GetFrameQueue() { return m_frameQueue; }

 private:
  void OnAppAbout(wxCommandEvent& event);
  void OnUpdateAppAbout(wxUpdateUIEvent& event);

  bool m_bCurlReady = false;
  // Declared first so it goes last: workers may post until the document has joined them.
  FrameMessageQueue m_frameQueue;
  std::unique_ptr<ProfileStore> m_profile;
  std::unique_ptr<HttpItemPipeline> m_pipeline;
  std::unique_ptr<CDoc> m_doc;
  wxWeakRef<CMainFrame> m_pFrame;
};

// The running application object, or null when the running wxApp is not a CMainApp.
CMainApp* GetMainApp();
