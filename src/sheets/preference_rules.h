// The window-free half of the Preferences and Proxy pages: the agent choice and the values both
// pages write into the application's settings.
#pragma once

#include <cstdint>
#include <string>

struct GlobalSettings;

// The agent names behind the "&Identify as:" list: index 0 the program's own, 1 the browser's.
inline constexpr const char* kOwnAgentName = "Sitevore";
inline constexpr const char* BrowserAgentString =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 5.0)";
enum AgentChoiceValue : int32_t { AgentOwn = 0, AgentBrowser = 1 };

// The list index for a stored agent name: 0 when it contains "Sitevore"; else 1 when it
// contains "Microsoft" or "MSIE"; else 0 (case-sensitive substring tests).
int32_t AgentChoice(const std::string& agentName);
// The agent name stored for a list index: "Sitevore" for 0, BrowserAgentString for 1.
std::string AgentNameForChoice(int32_t choice);

struct PrefValues {
  int32_t threads = 0;
  bool deleteThreadWhenDone = false;
  bool clipboardListener = false;
  bool compatibilityMode = false;
  bool quitWhenDone = false;
  int32_t agentChoice = AgentOwn;
};
PrefValues ReadPrefValues(const GlobalSettings& globals);
// The Preferences page's OK: each field through its own safe setter, so a worker opening its
// internet session meanwhile reads the old agent name or the new one.
void WritePrefValues(GlobalSettings& globals, const PrefValues& values);

struct ProxyValues {
  bool useProxy = false;
  std::string proxy;
  int32_t port = 0;
  bool useSSL = false;  // shown and written back unchanged
};
ProxyValues ReadProxyValues(const GlobalSettings& globals);
void WriteProxyValues(GlobalSettings& globals, const ProxyValues& values);
