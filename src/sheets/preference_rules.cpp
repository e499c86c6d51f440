#include "sheets/preference_rules.h"

#include "settings/global_settings.h"
#include "settings/page_copies.h"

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

namespace {

using G = GlobalSettings;
using P = PrefValues;
using X = ProxyValues;

// The Preferences page's values but the agent choice, which is an index, not the name itself.
constexpr PageCopy<G, P> kPrefCopies[] = {
    PageValue<&G::Threads, &P::threads>(),
    PageValue<&G::DeleteThreadWhenDone, &P::deleteThreadWhenDone>(),
    PageValue<&G::ClipboardListener, &P::clipboardListener>(),
    PageValue<&G::QuitWhenDone, &P::quitWhenDone>(),
    PageValue<&G::CompatibilityMode, &P::compatibilityMode>(),
};

constexpr PageCopy<G, X> kProxyCopies[] = {
    PageValue<&G::UseProxy, &X::useProxy>(),
    PageValue<&G::UseSSL, &X::useSSL>(),
    PageValue<&G::Proxy, &X::proxy>(),
    PageValue<&G::Port, &X::port>(),
};

}  // namespace

PrefValues ReadPrefValues(const GlobalSettings& globals) {
  PrefValues v;
  ReadPageValues<G, P>(globals, v, kPrefCopies);
  v.agentChoice = AgentChoice(globals.AgentName.Get());
  return v;
}

void WritePrefValues(GlobalSettings& globals, const PrefValues& v) {
  WritePageValues<G, P>(globals, v, kPrefCopies);
  globals.AgentName = AgentNameForChoice(v.agentChoice);
}

ProxyValues ReadProxyValues(const GlobalSettings& globals) {
  ProxyValues v;
  ReadPageValues<G, X>(globals, v, kProxyCopies);
  return v;
}

void WriteProxyValues(GlobalSettings& globals, const ProxyValues& v) {
  WritePageValues<G, X>(globals, v, kProxyCopies);
}
