#include "platform_gui/shell.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include "platform/paths.h"

std::string ReadClipboardText() {
  wxClipboardLocker lock;
  if (!lock || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) return {};
  wxTextDataObject data;
  if (!wxTheClipboard->GetData(data)) return {};
  const wxScopedCharBuffer utf8 = data.GetText().utf8_str();
  return std::string(utf8.data(), utf8.length());
}

bool OpenWithShell(const std::string& path) {
  return wxLaunchDefaultApplication(wxString::FromUTF8(PathToUtf8(ToNativePath(path))));
}

bool OpenInBrowser(const std::string& url) { return wxLaunchDefaultBrowser(wxString::FromUTF8(url)); }
