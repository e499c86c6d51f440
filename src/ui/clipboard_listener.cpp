#include "ui/clipboard_listener.h"

#include <string>

#include "platform_gui/shell.h"
#include "platform_gui/window_position.h"
#include "settings/clipboard_rules.h"
#include "ui/doc.h"
#include "ui/view_frame.h"

CClipboardListener::CClipboardListener(CViewFrame& frame) : m_frame(frame) {}

CClipboardListener::~CClipboardListener() = default;

ClipboardWatchMode CClipboardListener::DefaultMode() {
  return ClipboardCanNotify() ? ClipboardWatchMode::Notify : ClipboardWatchMode::Poll;
}

void CClipboardListener::Start(ClipboardWatchMode mode, std::chrono::milliseconds pollInterval) {
  m_watch.reset();
  auto changed = [this] { OnClipboardChanged(); };
  m_watch = StartClipboardWatch(mode, changed, pollInterval);
  if (!m_watch) m_watch = StartClipboardWatch(ClipboardWatchMode::Poll, changed, pollInterval);
  // A new watch counts from its own start.
  m_gate = ClipboardChangeGate(m_watch->GetChangeCount());
  m_bChangedWhileReading = false;
}

void CClipboardListener::OnClipboardChanged() {
  if (!m_watch) return;
  if (m_bReading) {
    m_bChangedWhileReading = true;
    return;
  }
  CDoc* doc = m_frame.GetDocument();
  ++m_nExaminations;
  std::string text;
  for (;;) {
    // Without a document the preference cannot be asked: the change is spent as while it is off.
    const bool on = doc && doc->m_globals.ClipboardListener.Get();
    if (!m_gate.ShouldExamine(m_watch->GetChangeCount(), on)) return;
    m_bReading = true;
    m_bChangedWhileReading = false;
    text = ReadClipboardText();
    m_bReading = false;
    // What was read may be the newer content: it is taken as that one.
    if (!m_bChangedWhileReading) break;
  }
  // The frame may have begun to close meanwhile.
  if (!m_frame.GetDocument()) return;

  const ClipboardClassification found =
      ClassifyClipboardText(text, doc->m_defaults.FileExtensions.Get());
  if (found.scan == ClipboardScan::None) return;
  (void)BringToForeground(m_frame);
  const CDoc::ScanSource source{found.url, found.userName, found.password};
  // Nothing of this object is touched after the sheet: the frame may be closing by then.
  if (found.scan == ClipboardScan::Html) {
    doc->OnNewHtmlScan(&source);
  } else {
    doc->OnNewImageScan(&source);
  }
}
