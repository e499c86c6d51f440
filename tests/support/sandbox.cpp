/*
 * Gives each test a folder of its own below the system's temporary directory, and polls a
 * condition up to a time limit. The constructor creates the folder, Write and Files work below it,
 * and the destructor deletes it. Read takes its path as given, so a relative one is not looked up
 * in the sandbox.
 */
#include "support/sandbox.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    // Asks once more at the deadline, so a condition that came true during the last sleep still
    // counts.
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

Sandbox::Sandbox() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "sandbox";
  // A parameterized test's name holds slashes: "All/Suite.Case/0" becomes "All_Suite.Case_0", one
  // folder instead of three nested ones.
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  m_path = std::filesystem::temp_directory_path() /
           ("ng-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
  // Process ids are reused, so a folder left by an earlier run may have this name.
  std::filesystem::remove_all(m_path);
  std::filesystem::create_directories(m_path);
}

Sandbox::~Sandbox() {
  std::error_code ec;
  // The error_code overload does not throw, which a destructor must not do.
  std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path Sandbox::Write(const std::string& relative,
                                     const std::string& content) const {
  const auto path = m_path / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  return path;
}

std::string Sandbox::Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Sandbox::Files() const {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(m_path)) {
    if (!e.is_regular_file()) continue;
    // UTF-8 on every system (a narrow string is the ANSI code page's on Windows).
    const std::u8string name = e.path().lexically_relative(m_path).generic_u8string();
    files.emplace_back(name.begin(), name.end());
  }
  std::sort(files.begin(), files.end());
  return files;
}
