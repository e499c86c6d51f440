#include "ui/main_frame.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/session_manager.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform_gui/sleep_inhibitor.h"
#include "platform_gui/window_position.h"
#include "settings/global_settings.h"
#include "settings/messages.h"
#include "sheets/sheet_message.h"
#include "ui/ask_user.h"
#include "ui/command_ids.h"
#include "ui/doc.h"
#include "ui/icons.h"
#include "ui/log_view.h"
#include "ui/menus.h"
#include "ui/modal_stack.h"
#include "ui/pressforge.h"
#include "ui/session_view.h"
#include "ui/user_guide.h"
#include "ui/window_placement_rules.h"

namespace {

constexpr const char* kWindowKey = "Window";
constexpr const char* kSplitterKey = "SplitterHeight";
constexpr int kSplitterDefault = 100;
constexpr int kFrameMessagesId = 1;  // the wake-up event's id (a thread event, not a command)
constexpr const char* kNotStored = "\x01";  // a default no stored text can be

// The splitter keeps the upper pane's share of its height when the window is resized, held at
// both panes' minimum; a sash moved by the user (or by code) sets the share anew.
class CShareSplitter : public wxSplitterWindow {
 public:
  explicit CShareSplitter(wxWindow* parent)
      : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         wxSP_3D | wxSP_LIVE_UPDATE) {
    SetSashGravity(0.0);
    // Bound handlers run before the class's own size handling, which then lays the panes out
    // at the position set here.
    Bind(wxEVT_SIZE, &CShareSplitter::OnResize, this);
  }

  // Opens at height pixels, or at a third of the height when height is 0.
  void OpenAt(int height) { m_nOpenHeight = height; }

 private:
  void OnResize(wxSizeEvent& event) {
    event.Skip();
    const int height = GetClientSize().y;
    if (!IsSplit() || height <= 0) return;
    if (m_share < 0) {
      m_share = m_nOpenHeight > 0 ? static_cast<double>(m_nOpenHeight) / height : 1.0 / 3;
    } else if (GetSashPosition() != m_nPlaced && m_nHeight > 0) {
      m_share = static_cast<double>(GetSashPosition()) / m_nHeight;
    }
    m_nPlaced = SharedPaneHeight(m_share, height, GetSashSize(), GetMinimumPaneSize());
    m_nHeight = height;
    SetSashPosition(m_nPlaced, false);
  }

  int m_nOpenHeight = 0;
  double m_share = -1;  // unknown until the first size
  int m_nPlaced = -1;   // the position set at the last resize
  int m_nHeight = 0;    // the height it was set for
};

}  // namespace

CMainFrame::CMainFrame(CDoc& doc, ProfileStore& profile, FrameMessageQueue& queue)
    : CViewFrame(nullptr, wxID_ANY, "Netgarner"),
      m_doc(doc),
      m_profile(profile),
      m_queue(queue),
      m_timer(this, kTickTimerId),
      m_pressforge(
          std::make_unique<CPressforgeTool>(GetProgramFolder(), &CPressforgeTool::ExecuteProgram)),
      m_sleep(std::make_unique<SleepInhibitor>()),
      m_wndClipboardListener(*this),
      m_bHasGuide(!UserGuideFile().empty()) {
  SetIcons(LoadAppIcons());
  CreateBars();
  CreateClient(profile);
  ApplyPlacement(profile);

  // Every command and its update event enter through the frame and are routed from here.
  for (const CommandIdEntry& e : kCommandIds) {
    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this, e.wxId);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, e.wxId);
  }
  auto& own = m_frameCommands;
  own.Bind(wxEVT_MENU, &CMainFrame::OnViewMode, this, WxId(ID_VIEW_LOGS), WxId(ID_VIEW_FILES));
  own.Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateViewMode, this, WxId(ID_VIEW_LOGS),
           WxId(ID_VIEW_FILES));
  own.Bind(wxEVT_MENU, &CMainFrame::OnViewToolbar, this, WxId(ID_VIEW_TOOLBAR));
  own.Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateViewToolbar, this, WxId(ID_VIEW_TOOLBAR));
  own.Bind(wxEVT_MENU, &CMainFrame::OnViewStatusBar, this, WxId(ID_VIEW_STATUS_BAR));
  own.Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateViewStatusBar, this, WxId(ID_VIEW_STATUS_BAR));
  for (int32_t id : {ID_NEXT_PANE, ID_PREV_PANE}) {
    own.Bind(wxEVT_MENU, &CMainFrame::OnNextPane, this, WxId(id));
    own.Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateEnabled, this, WxId(id));
  }
  own.Bind(wxEVT_MENU, &CMainFrame::OnExit, this, WxId(ID_APP_EXIT));
  own.Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateEnabled, this, WxId(ID_APP_EXIT));
  own.Bind(wxEVT_MENU, &CMainFrame::OnRunPressforge, this, WxId(ID_HELP_RUNPRESSFORGE));
  own.Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateRunPressforge, this, WxId(ID_HELP_RUNPRESSFORGE));
  // F1, the "?" button and "Help Topics" show the user guide where it was shipped; context help
  // has nothing to show.
  for (int32_t id : {ID_HELP_FINDER, ID_HELP}) {
    own.Bind(wxEVT_MENU, &CMainFrame::OnHelp, this, WxId(id));
    own.Bind(wxEVT_UPDATE_UI,
             m_bHasGuide ? &CMainFrame::OnUpdateEnabled : &CMainFrame::OnUpdateDisabled, this,
             WxId(id));
  }
  for (int32_t id : {ID_CONTEXT_HELP, ID_DEFAULT_HELP}) {
    own.Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateDisabled, this, WxId(id));
  }

  Bind(wxEVT_CHILD_FOCUS, &CMainFrame::OnChildFocus, this);
  Bind(wxEVT_SHOW, &CMainFrame::OnShow, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this, kTickTimerId);
  Bind(wxEVT_THREAD, &CMainFrame::OnFrameMessages, this, kFrameMessagesId);

  // Posts from any thread wake the frame through one queued event at a time.
  m_queue.Attach([this] { wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, kFrameMessagesId)); });
  m_timer.Start(kTickMilliseconds);
  m_wndClipboardListener.Start(CClipboardListener::DefaultMode());
  m_bCreated = true;
}

CMainFrame::~CMainFrame() { Detach(); }

void CMainFrame::Detach() {
  if (m_bDetached) return;
  m_bDetached = true;
  m_timer.Stop();
  m_sleep->Release();
  m_queue.Detach();
  // The document outlives the frame: from here on it tells the views nothing and has no
  // current session.
  m_doc.RemoveView(*m_pSessionView);
  m_doc.RemoveView(*m_pLogView);
  m_doc.SetFrame(nullptr);
}

// ---- creation ----

void CMainFrame::CreateBars() {
  SetMenuBar(BuildMenuBar());

  wxToolBar* toolbar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL);
  for (const ToolDef& tool : ToolbarDefs()) {
    if (tool.id == 0) {
      toolbar->AddSeparator();
      continue;
    }
    const CommandPrompt prompt = CommandPromptText(tool.id);
    toolbar->AddTool(WxId(tool.id), prompt.tip, LoadIcon(tool.icon), prompt.tip,
                     tool.check ? wxITEM_CHECK : wxITEM_NORMAL);
    toolbar->SetToolLongHelp(WxId(tool.id), prompt.help);
  }
  toolbar->Realize();

  wxStatusBar* status = CreateStatusBar(4);
  const int widths[4] = {-1, FromDIP(10), TotalsPaneWidth(), FromDIP(10)};
  const int styles[4] = {wxSB_NORMAL, wxSB_FLAT, wxSB_SUNKEN, wxSB_FLAT};
  status->SetStatusWidths(4, widths);
  status->SetStatusStyles(4, styles);
  SetStatusBarPane(0);
  // The hint only where F1 has a guide to show.
  SetStatusPaneText(0, m_bHasGuide ? _("For Help, press F1") : wxString());

  SetAcceleratorTable(BuildAcceleratorTable());
}

// 218 pixels, the pane's classic width, do not hold a long totals text in GTK's default font: it is
// made as wide as such a text plus the pane's margins, and never narrower than 218.
int CMainFrame::TotalsPaneWidth() const {
  std::string sample = ScreenMessageText(IDS_TOTALS);
  for (const char* value : {"99,999,999", "999 GB"}) {
    const size_t at = sample.find("%s");
    if (at != std::string::npos) sample.replace(at, 2, value);
  }
  if (!sample.empty() && sample[0] == '\t') sample.erase(0, 1);
  wxClientDC dc(const_cast<CMainFrame*>(this));
  dc.SetFont(GetStatusBar() ? GetStatusBar()->GetFont() : GetFont());
  const int text = dc.GetTextExtent(wxString::FromUTF8(sample)).GetWidth();
  return std::max(FromDIP(218), text + FromDIP(16));
}

void CMainFrame::CreateClient(ProfileStore& profile) {
  auto* splitter = new CShareSplitter(this);
  m_pSplitter = splitter;
  m_pSessionView = new CSessionView(m_pSplitter, m_doc, profile);
  m_pLogView = new CLogView(m_pSplitter, m_doc);
  // The document tells both views of its changes; the session list's selection names its
  // current session.
  m_doc.AddView(*m_pSessionView);
  m_doc.AddView(*m_pLogView);
  // Each pane shows its column headings and a few rows however small the window.
  m_pSplitter->SetMinimumPaneSize(PaneMinimum());
  // Read once, never written. Without a stored height (a first start) the session pane takes a
  // third; the library reads a position of 0 as "half", so a stored height starts at 1.
  const int32_t stored = profile.GetInt(kSettingsSection, kSplitterKey, 0);
  const bool firstStart = profile.GetString(kSettingsSection, kWindowKey, kNotStored) == kNotStored;
  int height = stored > 0 ? stored : (firstStart ? 0 : kSplitterDefault);
  splitter->OpenAt(height);
  m_pSplitter->SplitHorizontally(m_pSessionView, m_pLogView, std::max(1, height));
  m_pActiveView = m_pSessionView;
  SetMinClientSize(wxSize(MinimumClientWidth(), 2 * PaneMinimum() + m_pSplitter->GetSashSize()));
}

int CMainFrame::PaneMinimum() const { return FromDIP(84); }

// Wide enough for every tool without the toolbar's overflow arrow, and for a status bar whose
// first pane is as wide as the totals pane.
int CMainFrame::MinimumClientWidth() const {
  int width = FromDIP(480);
  if (wxToolBar* toolbar = GetToolBar()) width = std::max(width, toolbar->GetBestSize().x);
  width = std::max(width, 2 * TotalsPaneWidth() + FromDIP(20) + FromDIP(24));
  return width;
}

void CMainFrame::ApplyPlacement(ProfileStore& profile) {
  std::string text = profile.GetString(kSettingsSection, kWindowKey, kNotStored);
  if (text == kNotStored) {
    // A first start shows both panes usefully, on the display the pointer is on.
    const int display = wxDisplay::GetFromPoint(wxGetMousePosition());
    const wxRect a = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea();
    const wxSize least = ClientToWindowSize(GetMinClientSize());
    text =
        FormatWindowPlacement(FirstStartPlacement({a.x, a.y, a.width, a.height}, least.x, least.y));
  }
  const std::optional<WindowRect> rect = ParseWindowPlacement(text);
  // No size at all cannot be shown: the default placement stays.
  if (!rect || rect->width <= 0 || rect->height <= 0) return;
  std::vector<WindowRect> areas;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxRect a = wxDisplay(i).GetClientArea();
    areas.push_back({a.x, a.y, a.width, a.height});
  }
  if (MeetsAnyArea(*rect, areas)) {
    SetSize(rect->x, rect->y, rect->width, rect->height, wxSIZE_ALLOW_MINUS_ONE);
    m_placedPosition = wxPoint(rect->x, rect->y);
  } else {
    // On no display now (a monitor was removed): the size stays, the position is the default.
    SetSize(rect->width, rect->height);
  }
}

// ---- routing ----

bool CMainFrame::RouteToHandlers(wxEvent& event) {
  if (m_pActiveView && m_pActiveView->ProcessWindowEventLocally(event)) return true;
  if (m_doc.ProcessEventLocally(event)) return true;
  return m_frameCommands.ProcessEventLocally(event);
}

// wxGTK carries out an accelerator without asking whether its command is enabled, so every
// command asks its update handlers first and is dropped when they disable it.
bool CMainFrame::IsCommandEnabled(int wxId) {
  wxUpdateUIEvent update(wxId);
  update.SetEventObject(this);
  if (!RouteToHandlers(update) && wxTheApp) wxTheApp->ProcessEventLocally(update);
  return !(update.GetSetEnabled() && !update.GetEnabled());
}

void CMainFrame::OnCommand(wxCommandEvent& event) {
  if (!IsCommandEnabled(event.GetId())) return;
  if (RouteToHandlers(event)) return;
  event.Skip();  // on to the application
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event) {
  if (RouteToHandlers(event)) return;
  event.Skip();
}

void CMainFrame::OnChildFocus(wxChildFocusEvent& event) {
  for (wxWindow* w = wxWindow::FindFocus(); w && w != this; w = w->GetParent()) {
    if (w == m_pSessionView || w == m_pLogView) {
      SetActiveView(w);
      break;
    }
  }
  event.Skip();
}

void CMainFrame::SetActiveView(wxWindow* view) {
  if (view == m_pSessionView || view == m_pLogView) m_pActiveView = view;
}

void CMainFrame::ShowPopupMenu(wxMenu& menu, const wxPoint& screenPoint) {
  PopupMenu(&menu, ScreenToClient(screenPoint));
}

// ---- the frame's own commands ----

void CMainFrame::OnViewMode(wxCommandEvent& event) {
  if (!m_pLogView) return;
  m_pLogView->SetViewMode(DesignId(event.GetId()));
  OnReloadLog();
  if (m_pSessionView) {
    m_pSessionView->SetFocus();
    SetActiveView(m_pSessionView);
  }
}

void CMainFrame::OnUpdateViewMode(wxUpdateUIEvent& event) {
  if (!m_pLogView) {
    event.Enable(false);
    return;
  }
  event.Enable(true);
  event.Check(DesignId(event.GetId()) == m_pLogView->GetViewMode());
}

void CMainFrame::OnViewToolbar(wxCommandEvent&) {
  if (wxToolBar* bar = GetToolBar()) {
    bar->Show(!bar->IsShown());
    SendSizeEvent();
  }
}

void CMainFrame::OnUpdateViewToolbar(wxUpdateUIEvent& event) {
  event.Check(GetToolBar() && GetToolBar()->IsShown());
}

void CMainFrame::OnViewStatusBar(wxCommandEvent&) {
  if (wxStatusBar* bar = GetStatusBar()) {
    bar->Show(!bar->IsShown());
    SendSizeEvent();
  }
}

void CMainFrame::OnUpdateViewStatusBar(wxUpdateUIEvent& event) {
  event.Check(GetStatusBar() && GetStatusBar()->IsShown());
}

// With two panes the next and the previous pane are the same: the other one.
void CMainFrame::OnNextPane(wxCommandEvent&) {
  wxWindow* other = m_pActiveView == m_pSessionView ? static_cast<wxWindow*>(m_pLogView)
                                                    : static_cast<wxWindow*>(m_pSessionView);
  if (!other) return;
  other->SetFocus();
  SetActiveView(other);
}

void CMainFrame::OnExit(wxCommandEvent&) { Close(); }

void CMainFrame::OnHelp(wxCommandEvent&) { (void)ShowUserGuide(this); }

void CMainFrame::OnRunPressforge(wxCommandEvent&) { m_pressforge->Launch(); }

void CMainFrame::OnUpdateRunPressforge(wxUpdateUIEvent& event) {
  event.Enable(m_pressforge->IsAvailable());
}

void CMainFrame::OnUpdateEnabled(wxUpdateUIEvent& event) { event.Enable(true); }
void CMainFrame::OnUpdateDisabled(wxUpdateUIEvent& event) { event.Enable(false); }

void CMainFrame::SetPressforgeTool(std::unique_ptr<CPressforgeTool> tool) {
  m_pressforge = std::move(tool);
}

void CMainFrame::SetStatusPaneText(int pane, const wxString& text) {
#ifdef __WXMSW__
  SetStatusText(text, pane);
#else
  SetStatusText(text.StartsWith("\t") ? text.Mid(1) : text, pane);
#endif
}

// ---- ticks, messages, close ----

void CMainFrame::Tick() {
  ++m_nTicks;
  m_doc.OnTick();
  if (m_pLogView && m_pLogView->GetViewMode() == ID_VIEW_STATUS) m_pLogView->RefreshView();
  // Once the frame has begun to close nothing is held any more.
  m_sleep->SetHeld(!m_bDetached && m_doc.m_manager.m_nRunning.Get() >= 1);
}

void CMainFrame::OnTimer(wxTimerEvent&) { Tick(); }

void CMainFrame::OnFrameMessages(wxThreadEvent&) {
  if (m_bDetached) return;
  const FrameMessageBatch batch = m_queue.Take();
  DispatchFrameMessages(batch, *this);
}

void CMainFrame::OnTickNow() { Tick(); }

void CMainFrame::OnRebuildSessions() {
  if (!m_pSessionView) return;
  wxBusyCursor wait;
  m_pSessionView->Rebuild();
}

void CMainFrame::OnSessionChanged() {
  if (m_pSessionView) m_pSessionView->RefreshSessions(false);
}

void CMainFrame::OnReloadLog() {
  if (!m_pLogView) return;
  wxBusyCursor wait;
  m_pLogView->ReloadView();
}

int32_t CMainFrame::CurrentSessionId() {
  return m_pSessionView ? m_pSessionView->GetSelectedSessionId() : -1;
}

void CMainFrame::OnQueueChanged() {
  if (m_pLogView) m_pLogView->RefreshView();
}

void CMainFrame::OnUpdateLog() {
  if (!m_pLogView) return;
  // Loaded on the first log update, kept by the frame (not a static: it must go before the
  // toolkit does).
  if (!m_appStarting) m_appStarting = std::make_unique<wxCursor>(wxCURSOR_ARROWWAIT);
  wxBusyCursor wait(m_appStarting.get());
  m_pLogView->UpdateView();
}

// The quit-when-done request. Never a close inside the tick; and while a sheet or any other
// modal window of the program is open it is held back: a close then would destroy the window
// under its own modal loop. The document's next tick asks again once it has gone.
void CMainFrame::OnCloseRequest() {
  if (CModalStack::Depth() > 0 || m_doc.IsDialogOpen()) {
    m_bCloseHeld = true;
    return;
  }
  m_bCloseHeld = false;
  CallAfter([this] { Close(); });
}

bool CMainFrame::Show(bool show) {
  if (show) PrepareFirstShow(*this);
  return CViewFrame::Show(show);
}

void CMainFrame::OnShow(wxShowEvent& event) {
  if (event.IsShown() && m_placedPosition) {
    ReapplyWindowPosition(*this, m_placedPosition->x, m_placedPosition->y);
    m_placedPosition.reset();
  }
  event.Skip();
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  if (m_bClosing || CModalStack::Depth() > 0) {
    if (event.CanVeto()) {
      event.Veto();
      return;
    }
    // The session ends and the close cannot wait: every open sheet ends with Cancel, innermost
    // first, and the close is made again once their modal loops have returned.
    CModalStack::EndAll(wxID_CANCEL);
    wxWeakRef<CMainFrame> self(this);
    CModalStack::WhenNoneOpen([self] {
      if (self && !self->IsBeingDeleted()) self->Close(true);
    });
    return;
  }
  if (event.CanVeto() && m_doc.m_manager.IsAnyRunning()) {
    m_bClosing = true;
    const int answer = AskUser(IDS_CONFIRM_QUIT, wxYES_NO, wxICON_QUESTION);
    m_bClosing = false;
    if (answer != wxYES) {
      event.Veto();
      return;
    }
  }
  m_bClosing = true;
  if (m_pSessionView) m_pSessionView->SetFocus();
  {
    wxBusyCursor wait;
    // At most about two seconds; workers still running then are joined when the document goes.
    m_doc.m_manager.StopAllAndWait();
    // Like the profile at exit, a list that cannot be written is not told of: the journals
    // stay, and the command line can still continue them.
    (void)m_doc.SaveSessionList();
  }
  if (!IsIconized()) {
    const wxRect r = GetRect();
    m_profile.WriteString(kSettingsSection, kWindowKey,
                          FormatWindowPlacement({r.x, r.y, r.width, r.height}));
  }
  // Posts from workers still running are dropped from here on.
  Detach();
  Destroy();
}
