// A file that records are appended to and that only its owner may read: a session's journal,
// which names the user's sites. One source per system: append_file_posix.cpp,
// append_file_win32.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Opens path (UTF-8) to append to, in binary mode, not inherited by programs this one starts
// (mode 0600 where it is made on POSIX; wide names on Windows). With keep 0 the file is made or
// emptied; otherwise it must exist and hold at least keep bytes, and is cut back to keep. Null
// with error set ("path: reason") when it cannot be done.
std::FILE* OpenAppendFile(const std::string& path, uint64_t keep, std::string& error);

// Flushes the stream and waits until the system holds its bytes on the disk. False with errno
// set when either fails.
bool SyncAppendFile(std::FILE* file);
