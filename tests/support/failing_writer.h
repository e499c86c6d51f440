// A disk that fails chosen files: the writer the tests hand to an output file (or through the
// fetch limits to the pipeline) in place of a full disk. Files are chosen by their name; every
// file it is asked about is recorded. Safe to share between writing threads.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_write.h"

namespace support {

class FailingWriter final : public WriteFaults {
 public:
  explicit FailingWriter(std::set<std::string> failingNames) : m_failing(std::move(failingNames)) {}

  bool FailsWrite(const std::filesystem::path& target) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_asked.push_back(target);
    return m_failing.count(target.filename().string()) != 0;
  }
  // The native paths asked about, in order.
  std::vector<std::filesystem::path> Asked() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asked;
  }

 private:
  const std::set<std::string> m_failing;
  mutable std::mutex m_mutex;
  std::vector<std::filesystem::path> m_asked;
};

}  // namespace support
