/*
 * Each Entry puts its window on one shared list while it lives, and the last to leave queues the
 * single waiting action, if there is one.
 */
#include "ui/modal_stack.h"

#include <wx/app.h>
#include <wx/dialog.h>

#include <algorithm>
#include <utility>

std::vector<wxDialog*>& CModalStack::Open() {
  static std::vector<wxDialog*> open;
  return open;
}

std::function<void()>& CModalStack::Waiting() {
  static std::function<void()> waiting;
  return waiting;
}

CModalStack::Entry::Entry(wxDialog* dialog) { Open().push_back(dialog); }

CModalStack::Entry::~Entry() {
  // Removes the last element without looking at it, so entries must end in reverse order of their
  // creation.
  Open().pop_back();
  if (Open().empty() && Waiting()) {
    // Queued, not run here: the modal loop that is ending is still on the stack.
    std::function<void()> action = std::exchange(Waiting(), nullptr);
    wxTheApp->CallAfter(std::move(action));
  }
}

int CModalStack::Depth() { return static_cast<int>(Open().size()); }

void CModalStack::EndAll(int code) {
  // Works on a copy, so that the walk and its reversal leave the shared list alone.
  std::vector<wxDialog*> open = Open();
  std::reverse(open.begin(), open.end());
  for (wxDialog* dialog : open) {
    if (dialog && dialog->IsModal()) dialog->EndModal(code);
  }
}

void CModalStack::WhenNoneOpen(std::function<void()> action) {
  if (Open().empty()) {
    action();
    return;
  }
  Waiting() = std::move(action);
}
