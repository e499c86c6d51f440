// The program's main window: menus, toolbar, accelerators and status bar, the splitter with the
// session list above and the log view below, the routing of commands to the active view, the
// document and the frame, the frame messages, the scheduler's timer, the clipboard listener,
// placement and close.
#pragma once

#include <wx/cursor.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/frame_message_queue.h"
#include "ui/clipboard_listener.h"
#include "ui/view_frame.h"

class CDoc;
class CLogView;
class CPressforgeTool;
class CSessionView;
class ProfileStore;
class SleepInhibitor;
class wxSplitterWindow;

class CMainFrame : public CViewFrame, private FrameMessageHandler {
 public:
  static constexpr int kTickTimerId = 11;
  static constexpr int kTickMilliseconds = 5000;

  // Builds everything and places the frame as "Window" says; the caller shows it. The queue is
  // attached here and detached when the frame closes; the document and store outlive the frame.
  CMainFrame(CDoc& doc, ProfileStore& profile, FrameMessageQueue& queue);
  ~CMainFrame() override;

  // The first show lays the frame out at its opening size first (see PrepareFirstShow).
  bool Show(bool show = true) override;

  CDoc* GetDocument() const override { return m_bCreated && !m_bDetached ? &m_doc : nullptr; }
  CClipboardListener& GetClipboardListener() { return m_wndClipboardListener; }
  CSessionView* GetSessionView() const { return m_pSessionView; }
  CLogView* GetLogView() const { return m_pLogView; }
  // The pane that last got the focus (the session list at start): commands go there first.
  wxWindow* GetActiveView() const { return m_pActiveView; }
  wxSplitterWindow* GetSplitter() const { return m_pSplitter; }

  // Timer 11's work, also run by every WM_APP_TICKNOW: the document's tick, then the transfers'
  // refresh when the log view shows them. Afterwards suspend is held off exactly while a
  // session runs.
  void Tick();

  // GTK's pane does not centre what follows a tab, so a leading tab is dropped there; the
  // native Windows pane centres it and keeps it.
  void SetStatusPaneText(int pane, const wxString& text) override;

  void ShowPopupMenu(wxMenu& menu, const wxPoint& screenPoint) override;
  // Takes only one of the two views.
  void SetActiveView(wxWindow* view) override;

  // Replaces the Pressforge look-up and launcher before the first update asks for it.
  void SetPressforgeTool(std::unique_ptr<CPressforgeTool> tool);

  // For the tests: how many ticks ran, and whether a close request waits for a modal window.
  int GetTickCount() const { return m_nTicks; }
  bool IsCloseHeld() const { return m_bCloseHeld; }
  const SleepInhibitor& GetSleepInhibitor() const { return *m_sleep; }

 private:
  void CreateBars();
  void CreateClient(ProfileStore& profile);
  void ApplyPlacement(ProfileStore& profile);
  int TotalsPaneWidth() const;
  int PaneMinimum() const;
  int MinimumClientWidth() const;

  // Routing: the active view, then the document, then the frame's own handlers; what none of
  // them takes goes on to the application.
  bool RouteToHandlers(wxEvent& event);
  bool IsCommandEnabled(int wxId);
  void OnCommand(wxCommandEvent& event);
  void OnUpdateCommand(wxUpdateUIEvent& event);
  void OnChildFocus(wxChildFocusEvent& event);

  // The frame's own commands.
  void OnViewMode(wxCommandEvent& event);
  void OnUpdateViewMode(wxUpdateUIEvent& event);
  void OnViewToolbar(wxCommandEvent& event);
  void OnUpdateViewToolbar(wxUpdateUIEvent& event);
  void OnViewStatusBar(wxCommandEvent& event);
  void OnUpdateViewStatusBar(wxUpdateUIEvent& event);
  void OnNextPane(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnHelp(wxCommandEvent& event);
  void OnRunPressforge(wxCommandEvent& event);
  void OnUpdateRunPressforge(wxUpdateUIEvent& event);
  void OnUpdateEnabled(wxUpdateUIEvent& event);
  void OnUpdateDisabled(wxUpdateUIEvent& event);

  void OnShow(wxShowEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnFrameMessages(wxThreadEvent& event);
  void Detach();

  // FrameMessageHandler
  void OnTickNow() override;
  void OnRebuildSessions() override;
  void OnSessionChanged() override;
  void OnReloadLog() override;
  int32_t CurrentSessionId() override;
  void OnQueueChanged() override;
  void OnUpdateLog() override;
  void OnCloseRequest() override;

  CDoc& m_doc;
  ProfileStore& m_profile;
  FrameMessageQueue& m_queue;
  wxEvtHandler m_frameCommands;  // the frame's own command handlers, reached by the routing
  wxSplitterWindow* m_pSplitter = nullptr;
  CSessionView* m_pSessionView = nullptr;
  CLogView* m_pLogView = nullptr;
  wxWindow* m_pActiveView = nullptr;
  wxTimer m_timer;
  std::unique_ptr<CPressforgeTool> m_pressforge;
  std::unique_ptr<SleepInhibitor> m_sleep;  // held while m_nRunning >= 1; given back at close
  std::unique_ptr<wxCursor> m_appStarting;
  std::optional<wxPoint> m_placedPosition;  // to be asked again once the frame is shown
  CClipboardListener m_wndClipboardListener;
  bool m_bHasGuide = false;  // a user guide was shipped: F1 and Help Topics show it
  bool m_bCreated = false;
  bool m_bClosing = false;
  bool m_bCloseHeld = false;
  bool m_bDetached = false;
  int m_nTicks = 0;
};
