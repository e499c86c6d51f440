// The sibling tool Pressforge, in the program's own folder: whether it is there (looked for
// once, on the first question, and remembered for the run) and starting it.
#pragma once

#include <functional>
#include <optional>
#include <string>

class CPressforgeTool {
 public:
  // Starts the program at path, with no arguments and no shell.
  using Launcher = std::function<void(const std::string& path)>;

  // "Pressforge.exe" on Windows, "pressforge" elsewhere.
  static const char* FileName();
  // Runs the file itself, in argument-vector form, without waiting; failures are not reported.
  static void ExecuteProgram(const std::string& path);

  // folder ends in the separator (GetProgramFolder()).
  CPressforgeTool(std::string folder, Launcher launcher);

  std::string Path() const { return m_folder + FileName(); }
  // Looks on the first call only; later calls give the same answer.
  bool IsAvailable();
  void Launch() const;

 private:
  std::string m_folder;
  Launcher m_launcher;
  std::optional<bool> m_available;
};
