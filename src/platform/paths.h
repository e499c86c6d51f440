// Where the program and its per-user files live, and the meeting point of the '\'-separated
// paths of the download mapping with the native file system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// The running executable's folder, ending in the native separator.
std::string GetProgramFolder();

// The per-user config folder ending in the separator: $XDG_CONFIG_HOME/Netgarner/, else
// ~/.config/Netgarner/ (on Windows %APPDATA%\Netgarner\). Not created here.
std::string GetUserConfigFolder();

// The user's home folder, ending in the separator.
std::string GetHomeFolder();

// A new session's download folder: "C:\Download" on Windows; elsewhere the desktop's download
// folder (`xdg-user-dir DOWNLOAD`), else the home folder + "Downloads".
std::string GetDefaultDownloadFolder();

// UTF-8 text <-> file-system path, without the locale's help (names are UTF-8 inside).
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path Utf8ToPath(const std::string& text);

// A '\'- or '/'-separated UTF-8 path as a native file-system path.
std::filesystem::path ToNativePath(const std::string& path);

// The file opened for reading in binary mode (wide names on Windows); null with errno set.
std::FILE* OpenFileForReading(const std::filesystem::path& path);

// The file's bytes, at most limit of them, in data (emptied first); false when it cannot be
// opened or a read fails (data then holds what was read before).
bool ReadFileBytes(const std::string& path, std::string& data, uint64_t limit = UINT64_MAX);
