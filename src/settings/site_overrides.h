// Per-site overrides from the ini file: a section named by the last two labels of the start
// URL's host changes a new session's settings (and "MaxThreads" the application's Threads).
#pragma once

#include <string>
#include <vector>

#include "settings/global_settings.h"
#include "settings/session_settings.h"

class IniFile;

// The host of the URL with everything up to its first '.' removed while it holds two or more
// '.': a.b.c.d gives c.d. Empty when the URL has no host.
std::string SiteKeyFromUrl(const std::string& url);

// Applies the section of the start URL's site key. flag is set to 0 when the section holds a
// non-empty "DownloadPath" (the caller sets it to 1 first).
void ApplySiteOverrides(SessionSettings& settings, GlobalSettings& globals,
                        const std::string& startUrl, const IniFile& ini, int& flag);
// The same, reading the ini file at GetIniPath() afresh.
void ApplySiteOverrides(SessionSettings& settings, GlobalSettings& globals,
                        const std::string& startUrl, int& flag);

// The list values of the start URL's site section written with ',' and no ';', each as one
// warning line naming the section and the value (ListSeparatorWarning). The values still apply
// as written.
std::vector<std::string> SiteListWarnings(const std::string& startUrl, const IniFile& ini);
