// The files this process's sessions wrote in this run, or are about to write: one registry for
// every session, so that no entry replaces a file that another entry of this run stands for.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class CWrittenFiles {
 public:
  // Who stands for a file: the session and a hash of the entry's URL (not the URL itself, so an
  // entry costs the registry little more than its path).
  struct Owner {
    int32_t sessionId = 0;
    uint64_t urlHash = 0;
    bool operator==(const Owner&) const = default;
  };
  static Owner OwnerOf(int32_t sessionId, const std::string& url);

  // The registry all sessions of this process share. Never destroyed, so that a worker still
  // ending at exit finds it.
  static CWrittenFiles& Process();

  // The registry's key of a local folder ('\'-separated, as the mapping gives it), ending in the
  // separator: absolute and lexically normal, so that two spellings of one download folder meet;
  // without regard to case where the file system names files so. A file's key is its folder's
  // key followed by its name (made alike).
  static std::string FolderKey(const std::string& folder);
  static std::string FileKey(const std::string& folderKey, const std::string& name);

  // How a name of the mapping stands with the registry and the disk.
  enum class Standing {
    Free,     // nothing there, and no other entry means to write there
    Earlier,  // a file from before this run, or this entry's own from an earlier try
    ThisRun,  // another entry of this run wrote it or is writing it
  };

  // The registry's lock, held across a whole clash test and its claim so that two sessions
  // mapping at once never pick one name. A leaf lock: nothing else is taken while it is held.
  class Scope {
   public:
    explicit Scope(CWrittenFiles& files) : m_files(files), m_lock(files.m_mutex) {}
    // How the file of this key, at path, stands for owner.
    Standing Test(const std::string& key, const std::string& path, const Owner& owner) const;
    // Claims the key for owner: the entry is about to write there. Only for a name Test did not
    // find taken in this run.
    void Claim(const std::string& key, const Owner& owner);
    // The next number to try for "name-N" names of this key (1 the first time).
    uint32_t NextSuffix(const std::string& key) const;
    void SetNextSuffix(const std::string& key, uint32_t next);

   private:
    CWrittenFiles& m_files;
    std::lock_guard<std::mutex> m_lock;
  };

  // Ends owner's claim once its entry is done. The entry stays, but from now on it counts only
  // while a file stands at its path: an entry that wrote nothing holds no name. (Kept rather than
  // removed, since telling the two apart would cost every entry one more file system test.)
  void Settle(const std::string& key, const Owner& owner);

  // The names held: one per name an entry of this run claimed.
  size_t Size() const;

 private:
  struct Entry {
    Owner owner;
    bool pending = true;  // claimed, its entry not yet done: counts whether or not a file stands
  };
  // A file key's place in the maps: its keyed 64-bit hash, so that a run of many files keeps no
  // copy of each path. Two paths that met there would only cost one of them a renamed name.
  static uint64_t Slot(const std::string& key);
  struct SlotHash {
    size_t operator()(uint64_t slot) const { return static_cast<size_t>(slot); }
  };
  mutable std::mutex m_mutex;
  std::unordered_map<uint64_t, Entry, SlotHash> m_entries;  // by file key
  std::unordered_map<uint64_t, uint32_t, SlotHash>
      m_suffixes;  // by file key of the unnumbered name
};

// One entry's claim on its local name, from the mapping until the entry is done; settles on
// destruction.
class WrittenFileClaim {
 public:
  WrittenFileClaim() = default;
  ~WrittenFileClaim() { Settle(); }
  WrittenFileClaim(const WrittenFileClaim&) = delete;
  WrittenFileClaim& operator=(const WrittenFileClaim&) = delete;

  // Holds a claim just made in files, under its lock: so this holder must hold none by then
  // (settling takes that lock).
  void Hold(CWrittenFiles& files, std::string key, CWrittenFiles::Owner owner);
  // Settles the claim now; nothing on a second call.
  void Settle();

 private:
  CWrittenFiles* m_pFiles = nullptr;
  std::string m_strKey;
  CWrittenFiles::Owner m_owner;
};
