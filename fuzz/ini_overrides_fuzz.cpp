// fuzz-links: settings
// fuzz-dict: ini
// The ini reader and ApplySiteOverrides on arbitrary file contents, against a plain reader of
// the same rules kept here: every key of the site's section reads the same, the numbered lists
// read the same, and the overrides change exactly the settings the keys name, as the table of
// keys says, and nothing else.
//
// Input: the start URL's host (and whatever follows it) up to the first '\n'; the rest is the
// file's contents. The start URL is "http://" + that line + "/".
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "settings/global_settings.h"
#include "settings/ini_file.h"
#include "settings/session_settings.h"
#include "settings/setting_fields.h"
#include "settings/site_overrides.h"

namespace {

constexpr size_t kMaxValue = 198;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string Trimmed(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// The reader's rules: lines end at '\n' and are trimmed; a line starting with ';' is a comment;
// '[' opens a section named up to its ']' (or the line's end), names without regard to case, the
// first section of a name counts and a later one's keys are dropped; "key=value" with the key
// and value trimmed, the first of a key wins, an empty key is nothing, one pair of matching
// quotes around the value goes, and at most 198 bytes of it are kept. A byte-order mark at the
// start is skipped, and nothing counts before the first section.
class ReferenceIni {
 public:
  explicit ReferenceIni(std::string text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::map<std::string, std::string>* section = nullptr;
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) lines.push_back(line);
    for (const std::string& raw : lines) {
      const std::string l = Trimmed(raw);
      if (l.empty() || l[0] == ';') continue;
      if (l[0] == '[') {
        std::string name;
        for (size_t i = 1; i < l.size() && l[i] != ']'; ++i) name += l[i];
        name = Lower(Trimmed(name));
        if (m_sections.count(name) != 0) {
          section = nullptr;
        } else {
          section = &m_sections[name];
        }
        continue;
      }
      if (section == nullptr) continue;
      const size_t equals = l.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = Lower(Trimmed(l.substr(0, equals)));
      if (key.empty() || section->count(key) != 0) continue;
      std::string value = Trimmed(l.substr(equals + 1));
      if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
      }
      (*section)[key] = value.substr(0, kMaxValue);
    }
  }

  std::optional<std::string> Find(const std::string& section, const std::string& key) const {
    const auto s = m_sections.find(Lower(section));
    if (s == m_sections.end()) return std::nullopt;
    const auto k = s->second.find(Lower(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
  }

  // Optional sign, then the leading digits, saturated at INT32_MAX; def for a missing key.
  int32_t Int(const std::string& section, const std::string& key, int32_t def) const {
    const auto value = Find(section, key);
    if (!value) return def;
    size_t i = 0;
    bool negative = false;
    if (i < value->size() && ((*value)[i] == '-' || (*value)[i] == '+')) {
      negative = (*value)[i] == '-';
      ++i;
    }
    int64_t n = 0;
    while (i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9' && n <= INT32_MAX) {
      n = n * 10 + ((*value)[i] - '0');
      ++i;
    }
    if (n > INT32_MAX) n = INT32_MAX;
    return static_cast<int32_t>(negative ? -n : n);
  }

  std::vector<std::string> List(const std::string& section) const {
    std::vector<std::string> items;
    for (int n = 1;; ++n) {
      const auto value = Find(section, std::to_string(n));
      if (!value || value->empty()) return items;
      items.push_back(*value);
    }
  }

  std::vector<std::string> Keys(const std::string& section) const {
    std::vector<std::string> keys;
    const auto s = m_sections.find(Lower(section));
    if (s == m_sections.end()) return keys;
    for (const auto& entry : s->second) keys.push_back(entry.first);
    return keys;
  }

 private:
  std::map<std::string, std::map<std::string, std::string>> m_sections;
};

enum class Kind { Integer, YesNo, Text, Filter };

struct SiteKey {
  const char* key;
  Kind kind;
  const char* field;    // the SessionSettings field, or nullptr for the application's Threads
  const char* useFlag;  // for size and name filters: the field that turns the filter on
};

// The keys of a site section, in the order they are applied.
const SiteKey kSiteKeys[] = {
    {"MaxThreads", Kind::Integer, nullptr, nullptr},
    {"Level", Kind::Integer, "DownloadLevel", nullptr},
    {"Retries", Kind::Integer, "DownloadRetries", nullptr},
    {"Timeout", Kind::Integer, "DownloadTime", nullptr},
    {"SpecialTrick", Kind::Integer, "SpecialTrick", nullptr},
    {"Randomize", Kind::YesNo, "Randomize", nullptr},
    {"AppendPath", Kind::YesNo, "AppendSourcePath", nullptr},
    {"DontKeepHtml", Kind::YesNo, "DontKeepHTML", nullptr},
    {"ImagesInParentFolder", Kind::YesNo, "AppendParentPath", nullptr},
    {"PreventOutsideURL", Kind::YesNo, "PreventOutsideURL", nullptr},
    {"PreventOutsideDomain", Kind::YesNo, "PreventOutsideDomain", nullptr},
    {"DownloadPath", Kind::Text, "DownloadPath", nullptr},
    {"FileSizeFilter", Kind::Integer, "FileSizeFilter", "UseFileSizeFilter"},
    {"FilterBanners", Kind::YesNo, "SkipBanners", nullptr},
    {"FilterReoccouring", Kind::YesNo, "PreventRepeating", nullptr},
    {"PriorityFilter", Kind::Filter, "PriorityFilter", "UsePriorityFilter"},
    {"ExcludeFilter", Kind::Filter, "ExcludeFilter", "UseExcludeFilter"},
    {"ImageTagFilter", Kind::Filter, "ImageTagFilter", "UseImageTagFilter"},
    {"ImageFilenameFilter", Kind::Filter, "ImageFileNameFilter", "UseImageFileNameFilter"},
    {"HtmlFilenameFilter", Kind::Filter, "HtmlFileNameFilter", "UseHtmlFileNameFilter"},
};

// The settings as field name -> profile text, SpecialTrick included.
std::map<std::string, std::string> Snapshot(const SessionSettings& s) {
  std::map<std::string, std::string> out;
  for (const SessionField& f : SessionProfileFields()) out[f.name] = FieldText(s, f);
  out["SpecialTrick"] = FieldText(s, *FindSessionField("SpecialTrick"));
  out["PriorityPending"] = s.PriorityPending ? "1" : "0";
  return out;
}

std::map<std::string, std::string> Snapshot(const GlobalSettings& g) {
  std::map<std::string, std::string> out;
  for (const GlobalField& f : GlobalProfileFields()) out[f.name] = FieldText(g, f);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsView(data, size);
  const std::string startUrl = "http://" + std::string(fuzz::TakeLine(input)) + "/";
  const std::string text(input);

  const IniFile ini = IniFile::Parse(text);
  const ReferenceIni reference(text);
  const std::string section = SiteKeyFromUrl(startUrl);

  // Every key the reference sees in the site's section, and every key of the table, read alike.
  std::vector<std::string> keys = reference.Keys(section);
  for (const SiteKey& k : kSiteKeys) keys.push_back(k.key);
  for (const std::string& key : keys) {
    const auto got = ini.Find(section, key);
    const auto expected = reference.Find(section, key);
    FUZZ_CHECK(got == expected, "section", section, "key", key, "got", got.value_or("<none>"),
               "expected", expected.value_or("<none>"));
    FUZZ_CHECK(!got || got->size() <= IniFile::kMaxValueBytes, "key", key);
    FUZZ_CHECK(ini.GetInt(section, key, -1) == reference.Int(section, key, -1), "section", section,
               "key", key, "got", ini.GetInt(section, key, -1));
  }
  for (const char* list : {"BannerProviders", "ImageProviders"}) {
    FUZZ_CHECK(ini.ReadNumberedList(list) == reference.List(list), "list", list);
  }

  // The overrides, against the table applied to the same defaults.
  SessionSettings settings;
  GlobalSettings globals;
  int flag = 1;
  ApplySiteOverrides(settings, globals, startUrl, ini, flag);

  std::map<std::string, std::string> expected = Snapshot(SessionSettings());
  std::map<std::string, std::string> expectedGlobals = Snapshot(GlobalSettings());
  int expectedFlag = 1;
  if (!section.empty()) {
    for (const SiteKey& k : kSiteKeys) {
      std::string& field = k.field ? expected[k.field] : expectedGlobals["Threads"];
      const auto value = reference.Find(section, k.key);
      switch (k.kind) {
        case Kind::Integer: {
          const int32_t n = reference.Int(section, k.key, -1);
          if (n < 0) break;
          field = std::to_string(n);
          if (k.useFlag) expected[k.useFlag] = "1";
          break;
        }
        case Kind::YesNo:
          if (value && !value->empty()) field = (*value)[0] == 'Y' ? "1" : "0";
          break;
        case Kind::Text:
        case Kind::Filter:
          if (!value || value->empty()) break;
          field = *value;
          if (k.useFlag) expected[k.useFlag] = "1";
          if (std::string(k.key) == "DownloadPath") expectedFlag = 0;
          break;
      }
    }
  }
  const auto got = Snapshot(settings);
  for (const auto& [name, value] : expected) {
    FUZZ_CHECK(got.at(name) == value, "start URL", startUrl, "field", name, "got", got.at(name),
               "expected", value);
  }
  const auto gotGlobals = Snapshot(globals);
  for (const auto& [name, value] : expectedGlobals) {
    FUZZ_CHECK(gotGlobals.at(name) == value, "start URL", startUrl, "field", name, "got",
               gotGlobals.at(name), "expected", value);
  }
  FUZZ_CHECK(flag == expectedFlag, "start URL", startUrl, "flag", flag);
  return 0;
}
