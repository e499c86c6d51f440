// The main window's menus, status-bar prompts, accelerators and toolbar as data, and the
// builders that turn them into the library's objects. Texts are the English source texts; the
// builders translate them through the catalogue (context "menu" for menu texts, "prompt" for
// prompts and tool tips).
#pragma once

#include <wx/accel.h>
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

class wxMenu;
class wxMenuBar;

enum class MenuItemKind { Normal, Check, Radio, Separator, Submenu };

struct MenuItemDef {
  MenuItemKind kind = MenuItemKind::Normal;
  int32_t id = 0;         // the command (see command_ids.h); 0 for separators and submenus
  const char* text = "";  // English, with its mnemonic
  std::vector<MenuItemDef> items{};  // a submenu's items
};

struct MenuPopupDef {
  const char* title;  // English, with its mnemonic
  std::vector<MenuItemDef> items;
};

// The main menu, popup by popup: File, Edit, View, Help. Popup 1 (Edit) is also the session
// list's context menu.
const std::vector<MenuPopupDef>& MainMenuDef();
inline constexpr size_t kEditPopupIndex = 1;
// The queue view's context menu (one popup).
const MenuPopupDef& QueuePopupDef();

// The English prompt of a command, "status-bar prompt\ntool tip", or nullptr when it has none.
const char* CommandPromptSource(int32_t id);

struct CommandPrompt {
  wxString help;  // the menu item's help string and the tool's long help
  wxString tip;   // the tool's short help
};
// The translated prompt, split at its "\n"; both parts empty when the command has none.
CommandPrompt CommandPromptText(int32_t id);

struct AcceleratorDef {
  int flags;    // wxACCEL_NORMAL, wxACCEL_CTRL, wxACCEL_SHIFT
  int keyCode;  // WXK_... or a capital letter
  int32_t id;   // the command
};
const std::vector<AcceleratorDef>& AcceleratorDefs();
// The main window's accelerator table, with the commands' event-library ids.
wxAcceleratorTable BuildAcceleratorTable();
// "Ctrl+N" and the like for the first accelerator of a command; empty when it has none.
wxString AcceleratorText(int32_t id);

struct ToolDef {
  int32_t id;        // 0: a separator
  const char* icon;  // the image's name in res/icons (without ".svg")
  bool check;        // a check tool (the view modes)
};
const std::vector<ToolDef>& ToolbarDefs();

// Builds one popup on its own (so a view can show a copy as its context menu): the translated
// texts, the accelerators beside the items, the prompts as help strings.
wxMenu* BuildPopup(const MenuPopupDef& popup);
// The menu bar with every popup of the main menu.
wxMenuBar* BuildMenuBar();

// A menu text through the catalogue ("menu" context).
wxString MenuText(const char* english);
