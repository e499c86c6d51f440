// The menu tables and the Danish catalogue against the texts written out in expected_menus.h.
#include <gtest/gtest.h>
#include <wx/translation.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "expected_menus.h"
#include "platform/system.h"
#include "platform/wx_library.h"
#include "ui/command_ids.h"
#include "ui/menus.h"

namespace {

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// The items of a popup in the expected form: depth, text (nullptr text for separators).
void Flatten(const std::vector<MenuItemDef>& items, int depth,
             std::vector<std::pair<int, std::string>>& out) {
  for (const MenuItemDef& item : items) {
    // Separators must be caught first: their text is nullptr, from which no std::string may be
    // built. The marker has to equal the one Expected() writes.
    if (item.kind == MenuItemKind::Separator) {
      out.push_back({depth, "<separator>"});
      continue;
    }
    out.push_back({depth, item.text});
    // The submenu's own text is already in the list, so its items follow it one level deeper: {0,
    // "Ignore"}, then {1, "Filename"} and {1, "Domain"}.
    if (item.kind == MenuItemKind::Submenu) Flatten(item.items, depth + 1, out);
  }
}

std::vector<std::pair<int, std::string>> Expected(const std::vector<ExpectedItem>& items) {
  std::vector<std::pair<int, std::string>> out;
  for (const ExpectedItem& item : items) {
    out.push_back({item.depth, item.english ? item.english : "<separator>"});
  }
  return out;
}

TEST(MenuTables, EnglishTextsAndOrderMatchTheMenus) {
  const auto& menu = MainMenuDef();
  // Fatal, since the loop uses the same index for both tables.
  ASSERT_EQ(menu.size(), ExpectedMainMenu().size());
  for (size_t i = 0; i < menu.size(); ++i) {
    EXPECT_STREQ(menu[i].title, ExpectedMainMenu()[i].english);
    std::vector<std::pair<int, std::string>> items;
    Flatten(menu[i].items, 0, items);
    EXPECT_EQ(items, Expected(ExpectedMainMenu()[i].items)) << menu[i].title;
  }
  std::vector<std::pair<int, std::string>> queue;
  Flatten(QueuePopupDef().items, 0, queue);
  EXPECT_EQ(queue, Expected(ExpectedQueueMenu()));
  EXPECT_STREQ(MainMenuDef()[kEditPopupIndex].title, "&Edit");
}

TEST(MenuTables, EveryPromptIsTheEnglishText) {
  std::set<int32_t> ids;
  for (const ExpectedPrompt& p : ExpectedPrompts()) {
    ids.insert(p.id);
    ASSERT_NE(CommandPromptSource(p.id), nullptr) << p.id;
    EXPECT_STREQ(CommandPromptSource(p.id), p.english) << p.id;
  }
  // No command carries a prompt the tables do not give.
  for (const CommandIdEntry& e : kCommandIds) {
    // The other direction: a command outside ExpectedPrompts, such as Copy with 57634, must give
    // nullptr and not some leftover text.
    if (!ids.count(e.designId)) {
      EXPECT_EQ(CommandPromptSource(e.designId), nullptr) << e.name;
    }
  }
}

TEST(Catalogue, PassesMsgfmtCheck) {
  if (kWindowsSystem) GTEST_SKIP() << "msgfmt is a program of the build machine, not of Windows";
  // The quotes keep paths with spaces whole for the shell. Only the exit status counts, so the
  // compiled output is discarded.
  const std::string command =
      std::string("'") + NG_MSGFMT + "' -c -o /dev/null '" + NG_PO_FILE + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The (context, msgid) pairs of da.po, read with the few rules the file uses.
std::set<std::pair<std::string, std::string>> PoEntries(const char* path) {
  std::ifstream in(path);
  std::set<std::pair<std::string, std::string>> entries;
  std::string line, context, id, *field = nullptr;
  // Takes the text from the first quote to the next unescaped one. After a backslash, n, t and r
  // become control characters and other characters stand for themselves, so an escaped quote does
  // not end the text.
  auto unquote = [](const std::string& s) {
    std::string out;
    for (size_t i = s.find('"') + 1; i < s.size() && s[i] != '"'; ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        ++i;
        out += s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i] == 'r' ? '\r' : s[i];
      } else {
        out += s[i];
      }
    }
    return out;
  };
  auto flush = [&] {
    // The header entry of a .po file has an empty msgid and is dropped here, as is a flush with
    // nothing gathered, for instance at a second blank line.
    if (!id.empty()) entries.insert({context, id});
    context.clear();
    id.clear();
    field = nullptr;
  };
  std::string ignored;
  while (std::getline(in, line)) {
    if (line.rfind("msgctxt ", 0) == 0) {
      flush();
      context = unquote(line);
      field = nullptr;
    } else if (line.rfind("msgid ", 0) == 0) {
      id = unquote(line);
      field = &id;
    } else if (line.rfind("msgstr ", 0) == 0) {
      // Continuation lines after msgstr go into a throwaway string; otherwise the translation
      // would be appended to the id.
      field = &ignored;
    } else if (!line.empty() && line[0] == '"' && field) {
      *field += unquote(line);
    } else if (line.empty()) {
      flush();
    }
  }
  // Stores the last entry when the file does not end with a blank line.
  flush();
  return entries;
}

class DanishCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_wx.Ok());
    // wxTranslations::Set takes ownership, so the fixture keeps a plain pointer and never deletes
    // it.
    m_translations = new wxTranslations;
    wxTranslations::Set(m_translations);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(NG_LOCALE_DIR);
    // Must come before AddCatalog, which picks the catalogue file by the language set here.
    m_translations->SetLanguage("da");
    ASSERT_TRUE(m_translations->AddCatalog("netgarner", wxLANGUAGE_ENGLISH_US));
  }
  // Deletes the installed object while m_wx, a member of the fixture, is still alive.
  void TearDown() override { wxTranslations::Set(nullptr); }

  // wxGetTranslation gives back the English text when it finds no entry, so a missing translation
  // shows up as a mismatch wherever the Danish differs.
  std::string Translate(const char* english, const char* context) {
    return Utf8(wxGetTranslation(wxString::FromUTF8(english), "netgarner", context));
  }

  WxLibrary m_wx;
  wxTranslations* m_translations = nullptr;
};

TEST_F(DanishCatalogue, HoldsEveryDanishMenuText) {
  for (const ExpectedPopup& popup : ExpectedMainMenu()) {
    EXPECT_EQ(Translate(popup.english, "menu"), popup.danish);
    for (const ExpectedItem& item : popup.items) {
      if (item.english) {
        EXPECT_EQ(Translate(item.english, "menu"), item.danish);
      }
    }
  }
  for (const ExpectedItem& item : ExpectedQueueMenu()) {
    if (item.english) {
      EXPECT_EQ(Translate(item.english, "menu"), item.danish);
    }
  }
}

TEST_F(DanishCatalogue, HoldsADanishTextForEveryPrompt) {
  for (const ExpectedPrompt& p : ExpectedPrompts()) {
    // Fatal, because comparing a std::string with a null pointer on the next line would be
    // undefined.
    ASSERT_NE(p.danish, nullptr) << p.id;
    EXPECT_EQ(Translate(p.english, "prompt"), p.danish) << p.id;
  }
}

TEST_F(DanishCatalogue, TranslatesNothingOutsideItsContexts) {
  // The same English word in a dialog must stay English.
  EXPECT_EQ(Translate("&Delete", ""), "&Delete");
  // This text has its Danish under "prompt"; asked for under "menu" it must come back unchanged.
  EXPECT_EQ(Translate("Show preferences\nPreferences", "menu"), "Show preferences\nPreferences");
}

// Every text the program shows (the template gathered from the sources and the message
// catalogue) has its Danish entry, and the Danish file holds no entry the program lost.
TEST(DanishCatalogueFile, TranslatesExactlyTheTemplate) {
  const auto danish = PoEntries(NG_PO_FILE);
  auto tmpl = PoEntries(NG_POT_FILE);
  // PoEntries returns an empty set for a file it cannot open, and the loop over the template would
  // then pass without checking anything.
  ASSERT_GT(tmpl.size(), 100u);
  for (const auto& entry : tmpl) {
    EXPECT_TRUE(danish.count(entry)) << "no Danish for [" << entry.first << "] " << entry.second;
  }
  for (const auto& entry : danish) {
    EXPECT_TRUE(tmpl.count(entry))
        << "not in the template: [" << entry.first << "] " << entry.second;
  }
}

}  // namespace
