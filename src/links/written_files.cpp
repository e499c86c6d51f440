#include "links/written_files.h"

#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "links/local_path.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "settings/filters.h"

CWrittenFiles::Owner CWrittenFiles::OwnerOf(int32_t sessionId, const std::string& url) {
  return Owner{sessionId, static_cast<uint64_t>(std::hash<std::string>{}(url))};
}

CWrittenFiles& CWrittenFiles::Process() {
  static CWrittenFiles* const s_pFiles = new CWrittenFiles();
  return *s_pFiles;
}

std::string CWrittenFiles::Key(const std::string& path) {
  std::filesystem::path native = ToNativePath(path);
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(native, error);
  if (!error) native = std::move(absolute);
  std::string key = PathToUtf8(native.lexically_normal());
  // Windows names files without regard to case; the ASCII letters cover what a crawl meets.
  if constexpr (kWindowsNames) key = AsciiLowerCopy(key);
  return key;
}

CWrittenFiles::Standing CWrittenFiles::Scope::Test(const std::string& path,
                                                    const Owner& owner) const {
  const auto found = m_files.m_entries.find(Key(path));
  const bool other = found != m_files.m_entries.end() && !(found->second.owner == owner);
  if (other && found->second.pending) return Standing::ThisRun;
  if (!FileExists(path)) return Standing::Free;
  return other ? Standing::ThisRun : Standing::Earlier;
}

void CWrittenFiles::Scope::Claim(const std::string& path, const Owner& owner) {
  // A settled entry whose file has gone since is taken over: nothing of it is left to keep.
  m_files.m_entries.insert_or_assign(Key(path), Entry{owner, true});
}

uint32_t CWrittenFiles::Scope::NextSuffix(const std::string& path) const {
  const auto found = m_files.m_suffixes.find(Key(path));
  return found == m_files.m_suffixes.end() ? 1 : found->second;
}

void CWrittenFiles::Scope::SetNextSuffix(const std::string& path, uint32_t next) {
  m_files.m_suffixes.insert_or_assign(Key(path), next);
}

void CWrittenFiles::Settle(const std::string& path, const Owner& owner) {
  const std::string key = Key(path);
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_entries.find(key);
  if (found == m_entries.end() || !(found->second.owner == owner)) return;
  if (FileExists(path)) {
    found->second.pending = false;
  } else {
    m_entries.erase(found);
  }
}

size_t CWrittenFiles::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.size();
}

void WrittenFileClaim::Hold(CWrittenFiles& files, std::string path, CWrittenFiles::Owner owner) {
  Settle();
  m_pFiles = &files;
  m_strPath = std::move(path);
  m_owner = owner;
}

void WrittenFileClaim::Settle() {
  if (!m_pFiles) return;
  CWrittenFiles* const files = std::exchange(m_pFiles, nullptr);
  try {
    files->Settle(m_strPath, m_owner);
  } catch (...) {
    // No memory for the key: the claim stays, which only costs a later entry a renamed name.
  }
}
