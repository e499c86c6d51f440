/*
 * Translates between the application's settings and the plain value structs that the Preferences
 * and Proxy pages edit. Most fields pass straight through; the agent is stored as a name but
 * edited as a list index, so it is converted in both directions.
 */
#include "sheets/preference_rules.h"

#include "settings/global_settings.h"

int32_t AgentChoice(const std::string& agentName) {
  // The own name is tested first and wins when a name also contains "MSIE".
  if (agentName.find(kOwnAgentName) != std::string::npos) return AgentOwn;
  if (agentName.find("Microsoft") != std::string::npos) return AgentBrowser;
  if (agentName.find("MSIE") != std::string::npos) return AgentBrowser;
  // An unrecognised name shows as the own agent, and WritePrefValues then replaces it with
  // kOwnAgentName.
  return AgentOwn;
}

std::string AgentNameForChoice(int32_t choice) {
  // Any index other than 1, including the -1 of an empty selection, gives the own name.
  return choice == AgentBrowser ? BrowserAgentString : kOwnAgentName;
}

PrefValues ReadPrefValues(const GlobalSettings& globals) {
  PrefValues v;
  v.threads = globals.Threads;
  v.deleteThreadWhenDone = globals.DeleteThreadWhenDone;
  v.clipboardListener = globals.ClipboardListener;
  v.compatibilityMode = globals.CompatibilityMode;
  v.quitWhenDone = globals.QuitWhenDone;
  v.agentChoice = AgentChoice(globals.AgentName.Get());
  return v;
}

void WritePrefValues(GlobalSettings& globals, const PrefValues& v) {
  globals.Threads = v.threads;
  globals.DeleteThreadWhenDone = v.deleteThreadWhenDone;
  globals.ClipboardListener = v.clipboardListener;
  globals.QuitWhenDone = v.quitWhenDone;
  globals.CompatibilityMode = v.compatibilityMode;
  globals.AgentName = AgentNameForChoice(v.agentChoice);
}

ProxyValues ReadProxyValues(const GlobalSettings& globals) {
  ProxyValues v;
  v.port = globals.Port;
  v.proxy = globals.Proxy.Get();
  v.useSSL = globals.UseSSL;
  v.useProxy = globals.UseProxy;
  return v;
}

// Values are stored as they come, with no range check on the port here.
void WriteProxyValues(GlobalSettings& globals, const ProxyValues& v) {
  globals.UseProxy = v.useProxy;
  globals.UseSSL = v.useSSL;
  globals.Proxy = v.proxy;
  globals.Port = v.port;
}
