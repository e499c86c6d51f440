// The queue view's command ids and modes mapped onto the window-free update rules: every command
// of the queue menu has its rule, each rule one command, and other ids none.
#include "ui/queue_command_map.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ui/menus.h"

namespace {

// Walks the menu depth first and appends to ids, so the caller's list must start empty. A submenu
// adds its children's ids but not its own.
void CollectIds(const std::vector<MenuItemDef>& items, std::vector<int32_t>& ids) {
  for (const MenuItemDef& item : items) {
    if (item.kind == MenuItemKind::Submenu) {
      CollectIds(item.items, ids);
    } else if (item.kind != MenuItemKind::Separator) {
      ids.push_back(item.id);
    }
  }
}

TEST(QueueCommandMapTest, EveryQueueMenuCommandHasOneRule) {
  std::vector<int32_t> menuIds;
  CollectIds(QueuePopupDef().items, menuIds);
  std::set<QueueCommand> commands;
  for (int32_t id : menuIds) {
    const std::optional<QueueCommand> command = QueueCommandOf(id);
    // An assert rather than an expect, because the next line dereferences the optional.
    ASSERT_TRUE(command.has_value()) << "menu id " << id;
    // insert reports false when the command is already in the set, which exposes two menu ids
    // sharing one rule.
    EXPECT_TRUE(commands.insert(*command).second) << "two ids for one rule: " << id;
  }
  // Nothing in the map that the menu lacks.
  EXPECT_EQ(commands.size(), std::size(kQueueCommandIds));
}

TEST(QueueCommandMapTest, OtherIdsHaveNoRule) {
  for (int32_t id : {ID_EDIT_REFRESH, ID_EDIT_PROPERTIES, ID_VIEW_FILES, ID_EDIT_PASTE, 0}) {
    EXPECT_FALSE(QueueCommandOf(id).has_value()) << id;
    // Files mode with one row also enables nothing here, so the refusal comes from the id.
    EXPECT_FALSE(QueueCommandIdEnabled(id, ID_VIEW_FILES, 1)) << id;
  }
  EXPECT_FALSE(QueueViewModeOf(ID_EDIT_DELETE).has_value());
  // Delete is enabled with one row in status mode, so here the invalid mode alone must disable it.
  EXPECT_FALSE(QueueCommandIdEnabled(ID_EDIT_DELETE, ID_EDIT_DELETE, 1));
}

TEST(QueueCommandMapTest, IdsReachTheirRules) {
  struct Case {
    int32_t id;
    int32_t mode;
    size_t rows;
    bool enabled;
  };
  // Row counts matter per command: in Files mode with 0 rows, delete is disabled while
  // go-to-current stays enabled.
  const Case cases[] = {
      {ID_EDIT_DELETE, ID_VIEW_LOGS, 1, false},
      {ID_EDIT_DELETE, ID_VIEW_STATUS, 1, true},
      {ID_EDIT_DELETE, ID_VIEW_FILES, 0, false},
      {ID_EDIT_COPY, ID_VIEW_STATUS, 1, false},
      {ID_EDIT_COPY, ID_VIEW_FILES, 2, true},
      {ID_POPUP_GOTOCURRENT, ID_VIEW_FILES, 0, true},
      {ID_POPUP_GOTOCURRENT, ID_VIEW_STATUS, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QueueCommandIdEnabled(c.id, c.mode, c.rows), c.enabled)
        << c.id << " in " << c.mode << " with " << c.rows;
  }
}

}  // namespace
