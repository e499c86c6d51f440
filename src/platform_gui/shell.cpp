#include "platform_gui/shell.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/notifmsg.h>
#include <wx/utils.h>

#ifdef __WXMSW__
#include <windows.h>
#endif

#include "platform/browser_url.h"
#include "platform/paths.h"

namespace {

DesktopServices* g_installed = nullptr;

// The text as a wxString, or false when the bytes are not valid UTF-8 (the library's
// conversion gives an empty string then).
bool FromUtf8(const std::string& utf8, wxString& text) {
  text = wxString::FromUTF8(utf8.data(), utf8.size());
  // An empty result is a failure only if there were bytes to convert.
  return !text.empty() || utf8.empty();
}

}  // namespace

std::string ReadClipboardText() {
  // The locker closes the clipboard on every return path, but only if it managed to open it.
  wxClipboardLocker lock;
  if (!lock || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) return {};
  wxTextDataObject data;
  if (!wxTheClipboard->GetData(data)) return {};
  // The buffer may point into the string's own conversion cache: the string must outlive it.
  const wxString text = data.GetText();
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

bool ClearClipboard() {
#ifdef __WXMSW__
  // The library's Clear() takes back only what this program put there; the system's own call
  // empties the clipboard whoever filled it.
  if (!::OpenClipboard(nullptr)) return false;
  const bool emptied = ::EmptyClipboard() != FALSE;
  ::CloseClipboard();
  return emptied;
#else
  wxClipboardLocker lock;
  if (!lock) return false;
  return wxTheClipboard->SetData(new wxTextDataObject(wxString()));
#endif
}

bool OpenWithShell(const std::string& path) { return GetDesktopServices().OpenPath(path); }

bool DesktopServices::OpenPath(const std::string& path) {
  return wxLaunchDefaultApplication(wxString::FromUTF8(PathToUtf8(ToNativePath(path))));
}

bool DesktopServices::SetClipboardText(const std::string& utf8) {
  wxString text;
  // Checked before the clipboard is opened, so bad bytes leave its content untouched.
  if (!FromUtf8(utf8, text)) return false;
  wxClipboardLocker lock;
  if (!lock) return false;
  return wxTheClipboard->SetData(new wxTextDataObject(text));
}

bool DesktopServices::LaunchBrowser(const std::string& url) {
  return wxLaunchDefaultBrowser(wxString::FromUTF8(url.data(), url.size()));
}

void DesktopServices::Bell() { wxBell(); }

bool DesktopServices::Notify(const std::string& title, const std::string& message) {
  wxNotificationMessage note(wxString::FromUTF8(title), wxString::FromUTF8(message));
  return note.Show();
}

DesktopServices& GetDesktopServices() {
  static DesktopServices real;
  return g_installed ? *g_installed : real;
}

DesktopServices* SetDesktopServices(DesktopServices* services) {
  DesktopServices* before = g_installed;
  g_installed = services;
  return before;
}

bool SetClipboardText(const std::string& utf8) {
  return GetDesktopServices().SetClipboardText(utf8);
}

bool OpenUrlInBrowser(const std::string& url) {
  wxString text;
  // The converted text serves only as a validity check; the service gets the original bytes.
  if (!IsBrowserUrl(url) || !FromUtf8(url, text)) return false;
  return GetDesktopServices().LaunchBrowser(url);
}

void RingBell() { GetDesktopServices().Bell(); }
