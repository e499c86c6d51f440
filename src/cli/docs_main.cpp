// The build's generator of netgarner-cli's man page and shell completions: it fills a template's
// @NAME@ fields from the settings table, so a new setting needs no other change to show up there.
//   ng_docs TEMPLATE OUTPUT
#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "cli/cli_reference.h"

#ifndef NG_VERSION
#define NG_VERSION "unknown"
#endif
#ifndef NG_RELEASE_DATE
#define NG_RELEASE_DATE "unknown"
#endif

namespace {

template <typename Docs>
std::string Names(const Docs& docs) {
  std::string out;
  for (const SettingDoc& doc : docs) out += (out.empty() ? "" : " ") + doc.name;
  return out;
}

// The names `settings NAME=VALUE` stores: every one but those that last one run.
std::string StoredNames(const SettingsReference& reference) {
  std::string out = Names(reference.global);
  for (const SettingDoc& doc : reference.session) {
    if (doc.stored) out += " " + doc.name;
  }
  return out;
}

// zsh's _describe items, one single-quoted 'NAME:MEANING' per line.
template <typename Docs>
std::string DescribedNames(const Docs& docs) {
  std::string out;
  for (const SettingDoc& doc : docs) {
    std::string item = doc.name + ":" + doc.meaning;
    std::string quoted = "'";
    for (char c : item) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += "    " + quoted + "'\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ng_docs TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "ng_docs: cannot read " << argv[1] << "\n";
    return 1;
  }
  const SettingsReference reference = MakeSettingsReference();
  const std::map<std::string, std::string> fields = {
      {"VERSION", NG_VERSION},
      {"DATE", NG_RELEASE_DATE},
      {"SETTINGS_SECTION", SettingsManSection(reference)},
      {"SITE_KEYS", SiteKeysManList()},
      {"SET_NAMES", Names(reference.session)},
      {"GLOBAL_NAMES", Names(reference.global)},
      {"STORED_NAMES", StoredNames(reference)},
      {"SET_NAMES_DESCRIBED", DescribedNames(reference.session)},
      {"GLOBAL_NAMES_DESCRIBED", DescribedNames(reference.global)},
  };
  // Each "@NAME@" of capitals and '_' is a field; any other '@' is text.
  const std::string source = text.str();
  std::string out;
  size_t pos = 0;
  while (pos < source.size()) {
    const size_t at = source.find('@', pos);
    if (at == std::string::npos) break;
    size_t end = at + 1;
    while (end < source.size() &&
           (std::isupper(static_cast<unsigned char>(source[end])) || source[end] == '_')) {
      ++end;
    }
    if (end == at + 1 || end == source.size() || source[end] != '@') {
      out += source.substr(pos, end - pos);
      pos = end;
      continue;
    }
    const std::string name = source.substr(at + 1, end - at - 1);
    const auto found = fields.find(name);
    if (found == fields.end()) {
      std::cerr << "ng_docs: " << argv[1] << ": unknown field @" << name << "@\n";
      return 1;
    }
    out += source.substr(pos, at - pos) + found->second;
    pos = end + 1;
  }
  if (pos < source.size()) out += source.substr(pos);
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out;
  if (!file.flush()) {
    std::cerr << "ng_docs: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
