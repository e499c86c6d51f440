// The document/view link of the desktop program: what a view is to the document that holds it,
// and the hints with which the document tells its views what changed.
#pragma once

#include <cstdint>

// What changed, as the document announces it.
enum class ViewHint : int32_t {
  // Another session is the current one now: a view that shows it shows it afresh.
  CurrentSession,
  // No session is the current one any more: a view that shows one empties.
  NoCurrentSession,
};

class CView {
 public:
  virtual ~CView() = default;

  // The document's announcement of a change; never to the view that made it.
  virtual void OnUpdate(CView* sender, ViewHint hint) = 0;
  // The session the view's selection names, or -1. Only the session list selects sessions:
  // its selection is the current session.
  virtual int32_t GetSelectedSessionId() const { return -1; }
};
