/*
 * Finds the guide in the language the menus currently speak and shows it in a single read-only
 * window. The override folder and the pointer to the open window are the state kept between calls.
 * While that window exists, a further request raises it and does not read the file again.
 */
#include "ui/user_guide.h"

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/paths.h"

namespace {

std::string& OwnFolder() {
  static std::string folder;
  return folder;
}

std::vector<std::filesystem::path> GuideFolders() {
  // The override replaces the usual folders: a guide missing there is not looked for in them.
  if (!OwnFolder().empty()) return {Utf8ToPath(OwnFolder())};
  std::vector<std::filesystem::path> folders = {Utf8ToPath(GetProgramFolder()) / ".." / "share" /
                                                "netgarner" / "help"};
#ifdef NG_BUILD_HELP_DIR
  folders.push_back(Utf8ToPath(NG_BUILD_HELP_DIR));
#endif
  return folders;
}

// The language the catalogue speaks: "da" when the Danish catalogue is in use, else English.
std::string GuideLanguage() {
  wxTranslations* translations = wxTranslations::Get();
  if (!translations) return "en";
  // The result can be a code such as da_DK, hence the prefix test; an empty one, when no catalogue
  // fits, ends up as English.
  const wxString best = translations->GetBestTranslation("netgarner", wxLANGUAGE_ENGLISH_US);
  return best.StartsWith("da") ? "da" : "en";
}

class CGuideWindow : public wxFrame {
 public:
  CGuideWindow(wxWindow* parent, const wxString& text)
      : wxFrame(parent, wxID_ANY, _("Netgarner Help"), wxDefaultPosition, wxDefaultSize,
                wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT) {
    auto* box = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(box, wxSizerFlags(1).Expand());
    SetSizer(sizer);
    SetSize(FromDIP(wxSize(640, 520)));
  }
};

wxWindow* s_pOpen = nullptr;  // the guide's window while it is open

}  // namespace

void SetUserGuideFolder(const std::string& folder) { OwnFolder() = folder; }

std::string UserGuideFile() {
  std::error_code ec;
  const std::string name = "guide." + GuideLanguage() + ".md";
  for (const std::filesystem::path& folder : GuideFolders()) {
    const std::filesystem::path file = folder / name;
    if (std::filesystem::is_regular_file(file, ec)) return PathToUtf8(file.lexically_normal());
  }
  return {};
}

bool ShowUserGuide(wxWindow* parent) {
  if (s_pOpen) {
    s_pOpen->Raise();
    return true;
  }
  const std::string file = UserGuideFile();
  if (file.empty()) return false;
  std::ifstream in(Utf8ToPath(file), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Copying through rdbuf leaves the flags of in alone, so a failure seen here is that of opening
  // the file.
  if (!in && !in.eof()) return false;
  auto* window = new CGuideWindow(parent, wxString::FromUTF8(text.str()));
  s_pOpen = window;
  window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
    // Destroy events travel up from child windows, so the text box's own arrives here too; only
    // the frame's may clear the pointer.
    if (event.GetEventObject() == window) s_pOpen = nullptr;
    event.Skip();
  });
  window->Show();
  return true;
}
