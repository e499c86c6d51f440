#include "links/written_files.h"

#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "core/sip_hash.h"
#include "links/local_path.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "settings/filters.h"

CWrittenFiles::Owner CWrittenFiles::OwnerOf(int32_t sessionId, const std::string& url) {
  // Keyed, so that no site can make two of its URLs share an owner and replace each other.
  return Owner{sessionId, SipHash13(ProcessSipKey(), url)};
}

CWrittenFiles& CWrittenFiles::Process() {
  static CWrittenFiles* const s_pFiles = new CWrittenFiles();
  return *s_pFiles;
}

std::string CWrittenFiles::FolderKey(const std::string& folder) {
  // A session maps entry after entry into few folders: the last one's key is kept per worker.
  // Only an absolute folder's key is kept, since a relative one's follows the current folder.
  thread_local std::string t_strFolder;
  thread_local std::string t_strKey;
  if (!t_strKey.empty() && folder == t_strFolder) return t_strKey;
  std::filesystem::path native = ToNativePath(folder);
  const bool absoluteFolder = native.is_absolute();
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(native, error);
  if (!error) native = std::move(absolute);
  std::string key = PathToUtf8(native.lexically_normal());
  if (key.empty() || key.back() != static_cast<char>(std::filesystem::path::preferred_separator)) {
    key += static_cast<char>(std::filesystem::path::preferred_separator);
  }
  // Windows names files without regard to case; the ASCII letters cover what a crawl meets.
  if constexpr (kWindowsNames) key = AsciiLowerCopy(key);
  if (absoluteFolder) {
    t_strFolder = folder;
    t_strKey = key;
  }
  return key;
}

uint64_t CWrittenFiles::Slot(const std::string& key) { return SipHash13(ProcessSipKey(), key); }

std::string CWrittenFiles::FileKey(const std::string& folderKey, const std::string& name) {
  if constexpr (kWindowsNames) return folderKey + AsciiLowerCopy(name);
  return folderKey + name;
}

CWrittenFiles::Standing CWrittenFiles::Scope::Test(const std::string& key, const std::string& path,
                                                   const Owner& owner) const {
  const auto found = m_files.m_entries.find(Slot(key));
  const bool other = found != m_files.m_entries.end() && !(found->second.owner == owner);
  if (other && found->second.pending) return Standing::ThisRun;
  if (!FileExists(path)) return Standing::Free;
  return other ? Standing::ThisRun : Standing::Earlier;
}

void CWrittenFiles::Scope::Claim(const std::string& key, const Owner& owner) {
  // A settled entry whose file has gone since is taken over: nothing of it is left to keep.
  m_files.m_entries.insert_or_assign(Slot(key), Entry{owner, true});
}

uint32_t CWrittenFiles::Scope::NextSuffix(const std::string& key) const {
  const auto found = m_files.m_suffixes.find(Slot(key));
  return found == m_files.m_suffixes.end() ? 1 : found->second;
}

void CWrittenFiles::Scope::SetNextSuffix(const std::string& key, uint32_t next) {
  m_files.m_suffixes.insert_or_assign(Slot(key), next);
}

void CWrittenFiles::Settle(const std::string& key, const Owner& owner) {
  const uint64_t slot = Slot(key);
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_entries.find(slot);
  if (found != m_entries.end() && found->second.owner == owner) found->second.pending = false;
}

size_t CWrittenFiles::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.size();
}

void WrittenFileClaim::Hold(CWrittenFiles& files, std::string key, CWrittenFiles::Owner owner) {
  m_pFiles = &files;
  m_strKey = std::move(key);
  m_owner = owner;
}

void WrittenFileClaim::Settle() {
  if (!m_pFiles) return;
  std::exchange(m_pFiles, nullptr)->Settle(m_strKey, m_owner);
}
