#include "ui/pressforge.h"

#include <wx/string.h>
#include <wx/utils.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "platform/paths.h"

const char* CPressforgeTool::FileName() {
#ifdef _WIN32
  return "Pressforge.exe";
#else
  return "pressforge";
#endif
}

void CPressforgeTool::ExecuteProgram(const std::string& path) {
  // The vector form runs exactly this file: no shell, no search of PATH. On Linux a shell
  // "open" of an executable would show it in a file manager instead of running it.
  const std::wstring program = wxString::FromUTF8(path).ToStdWstring();
  const wchar_t* argv[] = {program.c_str(), nullptr};
  (void)wxExecute(argv, wxEXEC_ASYNC);
}

CPressforgeTool::CPressforgeTool(std::string folder, Launcher launcher)
    : m_folder(std::move(folder)), m_launcher(std::move(launcher)) {}

bool CPressforgeTool::IsAvailable() {
  if (!m_available) {
    std::error_code ec;
    m_available = std::filesystem::is_regular_file(Utf8ToPath(Path()), ec);
  }
  return *m_available;
}

void CPressforgeTool::Launch() const {
  if (m_launcher) m_launcher(Path());
}
