// The desktop program's document: the window-free document core (preferences, defaults,
// scheduler, tick, session set-up), the session commands of the main window, and the views it
// tells of its changes.
#pragma once

#include <wx/event.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/document.h"
#include "ui/modal_stack.h"
#include "ui/view.h"

class CSession;
class CSessionSheet;
class wxWindow;
class ProfileStore;
class ItemPipeline;

class CDoc : public wxEvtHandler, public CDocCore {
 public:
  // Reads the profile's two sections; writes them back when it goes (after the frame has
  // stopped the running sessions), then joins every worker.
  CDoc(ProfileStore& profile, ItemPipeline& pipeline);
  ~CDoc() override;

  // The frame the sheets open over; null while there is none.
  void SetFrame(wxWindow* frame) { m_pFrame = frame; }

  // The views that show the document, in the order the frame built them. A view is added once;
  // removing one that is not there does nothing.
  void AddView(CView& view);
  void RemoveView(CView& view);
  // Announces a change to every view but the sender (null: to every view).
  void UpdateAllViews(CView* sender, ViewHint hint);

  // The session selected in the session list (the view that names one), or null. No reference is
  // taken: use it before the user-interface thread handles further events (a tick may remove it).
  CSession* GetCurrentSession() const;

  // The session dialogs' entry counter: -1 while none is open. Every entry is admitted (a URL
  // from the clipboard over an open sheet opens a further sheet); each open dialog also counts
  // as an open modal window, so that the frame holds back a close until it has gone.
  class DialogEntry {
   public:
    // The sheet being shown, so that a close that cannot wait can end it.
    DialogEntry(CDoc& doc, wxDialog* sheet);
    ~DialogEntry();
    DialogEntry(const DialogEntry&) = delete;
    DialogEntry& operator=(const DialogEntry&) = delete;

   private:
    CDoc& m_doc;
    CModalStack::Entry m_open;
  };
  bool IsDialogOpen() const { return m_nEntry.load() >= 0; }

  // A URL with its login handed to a new-scan command (the clipboard listener's): the three
  // come together or not at all.
  struct ScanSource {
    std::string url;
    std::string user;
    std::string password;
  };
  // The sheet of a new HTML or Image Scan, from the source or else from "http://". On OK the
  // session is queued and handed to the scheduler; on Cancel it goes and leaves no trace.
  void OnNewHtmlScan(const ScanSource* source);
  void OnNewImageScan(const ScanSource* source);

  // The stopped sessions offered again at the next start: a file beside the profile, one journal
  // name a line. No file is read or written while the path is empty.
  void SetSessionListPath(std::string path) { m_strSessionList = std::move(path); }
  // The list's path beside the profile file at profilePath (the per-user config folder where the
  // profile is no file).
  static std::string SessionListPathFor(const std::string& profilePath);
  // At close, once the running sessions were stopped: every listed session with a journal and
  // work left, written whole (or the file removed when there is none). False when it could not
  // be written.
  bool SaveSessionList();
  // At start: every journal the list names is reopened and listed as stopped; the list is
  // removed, so each close offers a session once. Lines that are no journal name are skipped;
  // journals that cannot be reopened are told of in one message box.
  void ReopenStoppedSessions();
  // A closed session that can be continued: it has work left or came back from its journal.
  static bool IsStopped(CSession& session);

 private:
  void NewScan(int32_t type, const ScanSource* source);
  // Runs the sheet modally, counted as an open session dialog.
  int RunSheet(CSessionSheet& sheet);
  wxWindow* SheetParent() const;

  void OnNewHtmlScan(wxCommandEvent& event);
  void OnNewImageScan(wxCommandEvent& event);
  void OnProperties(wxCommandEvent& event);
  void OnPreferences(wxCommandEvent& event);
  void OnBrowse(wxCommandEvent& event);
  void OnUpdateSessionCommand(wxUpdateUIEvent& event);
  void OnUpdateSheetCommand(wxUpdateUIEvent& event);
  void OnResume(wxCommandEvent& event);
  void OnUpdateResume(wxUpdateUIEvent& event);

  wxWindow* m_pFrame = nullptr;
  std::vector<CView*> m_views;
  std::atomic<int32_t> m_nEntry{-1};
  std::string m_strSessionList;
};
