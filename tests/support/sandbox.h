// Test helpers: a fresh temporary folder per test, and waiting on a condition instead of
// sleeping a fixed time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

// Polls pred every few milliseconds until it holds or the limit passes; returns pred's last value.
bool WaitFor(const std::function<bool()>& pred,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

// A temporary folder, removed with everything in it when the object goes.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::string Str() const { return m_path.string(); }
  // Writes a file below the sandbox (folders created); returns its full path.
  std::filesystem::path Write(const std::string& relative, const std::string& content) const;
  // Reads a whole file; empty when missing.
  static std::string Read(const std::filesystem::path& path);
  // Every regular file below the sandbox, as relative UTF-8 paths with '/' separators, sorted.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path m_path;
};

// A test that owns a sandbox.
class SandboxedTest : public ::testing::Test {
 protected:
  Sandbox m_sandbox;
};
