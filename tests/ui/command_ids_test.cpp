// The command id table: every command of the menus, toolbar and accelerators has one event-library
// id, distinct from the others and in the range menus accept.
#include "ui/command_ids.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ui/menus.h"

namespace {

// The commands with their numbers as the program has always known them.
const std::map<int32_t, const char*>& ProgramCommands() {
  // Written out apart from kCommandIds, so that a changed number or name there fails the test. The
  // numbers start at 32771, above the limit of 0x7FFF tested below, so none of them could serve as
  // a menu id itself.
  static const std::map<int32_t, const char*> ids = {
      {32771, "ID_VIEW_PREFERENCES"},
      {32774, "ID_FILE_NEWIMAGESCAN"},
      {32775, "ID_FILE_NEWHTMLSCAN"},
      {32776, "ID_EDIT_DELETE"},
      {32779, "ID_EDIT_REFRESH"},
      {32781, "ID_VIEW_LOGS"},
      {32782, "ID_VIEW_STATUS"},
      {32783, "ID_VIEW_FILES"},
      {32804, "ID_EDIT_PROPERTIES"},
      {32805, "ID_EDIT_BROWSE"},
      {32806, "ID_POPUP_MOVETOTOP"},
      {32807, "ID_POPUP_MOVETOBOTTOM"},
      {32811, "ID_POPUP_RANDOMIZE"},
      {32813, "ID_POPUP_GOTOCURRENT"},
      {32814, "ID_HELP_RUNPRESSFORGE"},
      {32818, "ID_POPUP_IGNOREDOMAIN"},
      {32819, "ID_POPUP_IGNOREFILENAME"},
      {32820, "ID_POPUP_OPENURL"},
      {32824, "ID_POPUP_DOWNLOADNOW"},
      {32825, "ID_EDIT_RESUME"},
      {57634, "ID_EDIT_COPY"},
      {57635, "ID_EDIT_CUT"},
      {57637, "ID_EDIT_PASTE"},
      {57664, "ID_APP_ABOUT"},
      {57665, "ID_APP_EXIT"},
      {57667, "ID_HELP_FINDER"},
      {57669, "ID_CONTEXT_HELP"},
      {57670, "ID_HELP"},
      {57671, "ID_DEFAULT_HELP"},
      {57680, "ID_NEXT_PANE"},
      {57681, "ID_PREV_PANE"},
      {59392, "ID_VIEW_TOOLBAR"},
      {59393, "ID_VIEW_STATUS_BAR"},
  };
  return ids;
}

TEST(CommandIds, EveryCommandHasOneDistinctMenuId) {
  std::map<int32_t, int> seen;
  std::set<int> wxIds;
  for (const CommandIdEntry& e : kCommandIds) {
    // emplace reports false in second when the key is already there, which is how a repeated
    // command is noticed.
    EXPECT_TRUE(seen.emplace(e.designId, e.wxId).second) << e.name << " listed twice";
    EXPECT_TRUE(wxIds.insert(e.wxId).second) << e.name << " shares its id " << e.wxId;
    // Rules out the library's negative special values, such as wxID_ANY and wxID_NONE.
    EXPECT_GT(e.wxId, 0) << e.name;
    EXPECT_LT(e.wxId, 0x7FFF) << e.name;
    // The way back must lead to the same command, which also needs the wxIds to be distinct.
    EXPECT_EQ(DesignId(e.wxId), e.designId) << e.name;
  }
  for (const auto& [id, name] : ProgramCommands()) {
    ASSERT_TRUE(seen.count(id)) << name << " has no entry";
    for (const CommandIdEntry& e : kCommandIds) {
      if (e.designId == id) {
        EXPECT_STREQ(e.name, name);
      }
    }
  }
  // Each program command was found in the table above, so equal sizes mean that the table holds no
  // further command.
  EXPECT_EQ(seen.size(), ProgramCommands().size());
}

TEST(CommandIds, OwnCommandsLieOutsideTheLibrarysStandardRange) {
  for (const CommandIdEntry& e : kCommandIds) {
    // Splits the table by number: 32771 to 32825 count as the program's own, 57634 and up as
    // standard commands, which are left out of this test.
    const bool own = e.designId < 57344;
    if (own) {
      // Strictly outside: an id equal to either bound fails too.
      EXPECT_TRUE(e.wxId < wxID_LOWEST || e.wxId > wxID_HIGHEST) << e.name;
    }
  }
}

TEST(CommandIds, StandardCommandsUseTheLibrarysIds) {
  const std::map<int32_t, int> standard = {
      {ID_APP_EXIT, wxID_EXIT},
      {ID_APP_ABOUT, wxID_ABOUT},
      {ID_EDIT_COPY, wxID_COPY},
      {ID_EDIT_CUT, wxID_CUT},
      {ID_EDIT_PASTE, wxID_PASTE},
      {ID_HELP, wxID_HELP},
      {ID_CONTEXT_HELP, wxID_CONTEXT_HELP},
      {ID_HELP_FINDER, wxID_HELP_CONTENTS},
  };
  for (const auto& [design, wx] : standard) EXPECT_EQ(WxId(design), wx) << design;
  // The two lookups report an unknown id differently: WxId gives wxID_NONE, DesignId gives 0.
  // 12345 is no command, and wxID_OPEN is a library id that no command uses.
  EXPECT_EQ(WxId(12345), wxID_NONE);
  EXPECT_EQ(DesignId(wxID_OPEN), 0);
}

// Menus, toolbar and accelerators name only commands that the table maps.
void ExpectMapped(const std::vector<MenuItemDef>& items) {
  for (const MenuItemDef& item : items) {
    // For a submenu only its items are checked, at any depth; its own id may be unmapped.
    if (item.kind == MenuItemKind::Submenu) {
      ExpectMapped(item.items);
    } else if (item.kind != MenuItemKind::Separator) {
      EXPECT_NE(WxId(item.id), wxID_NONE) << item.text;
    }
  }
}

TEST(CommandIds, MenusToolbarAndAcceleratorsUseMappedCommands) {
  for (const MenuPopupDef& popup : MainMenuDef()) ExpectMapped(popup.items);
  ExpectMapped(QueuePopupDef().items);
  for (const ToolDef& tool : ToolbarDefs()) {
    // An id of 0 names no command, so such toolbar entries are passed over.
    if (tool.id != 0) {
      EXPECT_NE(WxId(tool.id), wxID_NONE) << tool.icon;
    }
  }
  for (const AcceleratorDef& a : AcceleratorDefs()) EXPECT_NE(WxId(a.id), wxID_NONE) << a.id;
}

}  // namespace
