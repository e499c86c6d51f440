#include "ui/menus.h"

#include <wx/menu.h>
#include <wx/stockitem.h>
#include <wx/translation.h>

#include "platform_gui/menu_accelerators.h"
#include "ui/command_ids.h"

namespace {

using K = MenuItemKind;

MenuItemDef Item(int32_t id, const char* text) { return {K::Normal, id, text}; }
MenuItemDef Radio(int32_t id, const char* text) { return {K::Radio, id, text}; }
MenuItemDef Check(int32_t id, const char* text) { return {K::Check, id, text}; }
// Only the kind is set: id and text keep the defaults of MenuItemDef, and AppendItems reads
// neither for a separator.
MenuItemDef Separator() { return {K::Separator}; }
MenuItemDef Submenu(const char* text, std::vector<MenuItemDef> items) {
  return {K::Submenu, 0, text, std::move(items)};
}

struct PromptDef {
  int32_t id;
  const char* text;
};

// The English source texts; the catalogue's "prompt" context holds their translations.
constexpr PromptDef kPrompts[] = {
    {ID_VIEW_PREFERENCES, wxTRANSLATE_IN_CONTEXT("prompt", "Show preferences\nPreferences")},
    {ID_FILE_NEWIMAGESCAN, wxTRANSLATE_IN_CONTEXT("prompt", "Create a new Image Scan\nImage Scan")},
    {ID_FILE_NEWHTMLSCAN, wxTRANSLATE_IN_CONTEXT("prompt", "Create a new HTML Scan\nHTML Scan")},
    {ID_EDIT_DELETE, wxTRANSLATE_IN_CONTEXT("prompt", "Delete selected entry\nDelete")},
    {ID_EDIT_RESUME, wxTRANSLATE_IN_CONTEXT("prompt", "Continue the stopped session\nResume")},
    {ID_EDIT_REFRESH, wxTRANSLATE_IN_CONTEXT("prompt", "Refresh display\nRefresh")},
    {ID_VIEW_LOGS, wxTRANSLATE_IN_CONTEXT("prompt", "View logs\nLog")},
    {ID_VIEW_STATUS, wxTRANSLATE_IN_CONTEXT("prompt", "View Status\nStatus")},
    {ID_VIEW_FILES, wxTRANSLATE_IN_CONTEXT("prompt", "View scheduled files\nDownload files")},
    {ID_EDIT_PROPERTIES,
     wxTRANSLATE_IN_CONTEXT("prompt", "Show properties for download session\nProperties")},
    {ID_EDIT_BROWSE, wxTRANSLATE_IN_CONTEXT("prompt", "Browse the target folder\nBrowse")},
    {ID_POPUP_MOVETOTOP,
     wxTRANSLATE_IN_CONTEXT("prompt", "Move selected item(s) to the top\nMove to top")},
    {ID_POPUP_MOVETOBOTTOM,
     wxTRANSLATE_IN_CONTEXT("prompt", "Move selected item(s) to the bottom\nMove to bottom")},
    {ID_POPUP_RANDOMIZE, wxTRANSLATE_IN_CONTEXT("prompt", "Randomize selected files\nRandomize")},
    {ID_POPUP_GOTOCURRENT,
     wxTRANSLATE_IN_CONTEXT("prompt", "Select the file being downloaded\nGoto Current")},
    {ID_HELP_RUNPRESSFORGE,
     wxTRANSLATE_IN_CONTEXT("prompt", "Run the Pressforge tool\nPressforge")},
    {ID_POPUP_IGNOREDOMAIN,
     wxTRANSLATE_IN_CONTEXT("prompt", "Ignore this domain from future downloads\nIgnore Domain")},
    {ID_POPUP_IGNOREFILENAME,
     wxTRANSLATE_IN_CONTEXT("prompt", "Ignore filename from future downloads\nIgnore filename")},
    {ID_POPUP_OPENURL, wxTRANSLATE_IN_CONTEXT("prompt", "Open URL in a web-browser\nOpen Browser")},
    {ID_POPUP_DOWNLOADNOW,
     wxTRANSLATE_IN_CONTEXT("prompt", "Download files next\nGive priority to files in queue...")},
};

// Walks the items in table order and calls itself for submenus, so nesting may go to any depth.
// The order matters for radio items too: wxWidgets groups neighbouring ones, and the separators
// around the three view modes keep them one exclusive group.
void AppendItems(wxMenu& menu, const std::vector<MenuItemDef>& items) {
  for (const MenuItemDef& item : items) {
    switch (item.kind) {
      case K::Separator:
        menu.AppendSeparator();
        break;
      case K::Submenu: {
        auto* sub = new wxMenu;
        AppendItems(*sub, item.items);
        // The parent menu takes ownership of the submenu here, which is why it is allocated with
        // new and not deleted.
        menu.AppendSubMenu(sub, MenuText(item.text));
        break;
      }
      case K::Normal:
      case K::Check:
      case K::Radio: {
        wxString label = MenuText(item.text);
        const wxString keys = AcceleratorText(item.id);
        // wxWidgets reads what follows the tab as the shortcut: the HTML scan item becomes "&New
        // HTML Scan\tCtrl+N". The shortcut is added after translation, so translators never see
        // it.
        if (!keys.empty()) label += "\t" + keys;
        const wxItemKind kind = item.kind == K::Check   ? wxITEM_CHECK
                                : item.kind == K::Radio ? wxITEM_RADIO
                                                        : wxITEM_NORMAL;
        // A command without a prompt, such as ID_APP_EXIT, gets an empty help string. The returned
        // item is kept because its stock shortcut can be dropped only once the item exists.
        wxMenuItem* appended =
            menu.Append(WxId(item.id), label, CommandPromptText(item.id).help, kind);
        // A standard command may come with the toolkit's own shortcut; only ours stay.
        if (keys.empty() && wxIsStockID(WxId(item.id))) DropStockAccelerator(*appended);
        break;
      }
    }
  }
}

}  // namespace

const std::vector<MenuPopupDef>& MainMenuDef() {
  static const std::vector<MenuPopupDef> menu = {
      {wxTRANSLATE_IN_CONTEXT("menu", "&File"),
       {
           Item(ID_FILE_NEWHTMLSCAN, wxTRANSLATE_IN_CONTEXT("menu", "&New HTML Scan")),
           Item(ID_FILE_NEWIMAGESCAN, wxTRANSLATE_IN_CONTEXT("menu", "New &Image Scan")),
           Separator(),
           Item(ID_APP_EXIT, wxTRANSLATE_IN_CONTEXT("menu", "E&xit")),
       }},
      {wxTRANSLATE_IN_CONTEXT("menu", "&Edit"),
       {
           Item(ID_EDIT_DELETE, wxTRANSLATE_IN_CONTEXT("menu", "&Delete")),
           Item(ID_EDIT_RESUME, wxTRANSLATE_IN_CONTEXT("menu", "Res&ume")),
           Item(ID_EDIT_REFRESH, wxTRANSLATE_IN_CONTEXT("menu", "&Refresh")),
           Separator(),
           Item(ID_EDIT_BROWSE, wxTRANSLATE_IN_CONTEXT("menu", "&Browse")),
           Item(ID_EDIT_PROPERTIES, wxTRANSLATE_IN_CONTEXT("menu", "&Properties")),
       }},
      {wxTRANSLATE_IN_CONTEXT("menu", "&View"),
       {
           Check(ID_VIEW_TOOLBAR, wxTRANSLATE_IN_CONTEXT("menu", "&Toolbar")),
           Check(ID_VIEW_STATUS_BAR, wxTRANSLATE_IN_CONTEXT("menu", "&Status Bar")),
           Separator(),
           Radio(ID_VIEW_LOGS, wxTRANSLATE_IN_CONTEXT("menu", "View logs")),
           Radio(ID_VIEW_STATUS, wxTRANSLATE_IN_CONTEXT("menu", "View Status")),
           Radio(ID_VIEW_FILES, wxTRANSLATE_IN_CONTEXT("menu", "View Files")),
           Separator(),
           Item(ID_VIEW_PREFERENCES, wxTRANSLATE_IN_CONTEXT("menu", "&Preferences")),
       }},
      {wxTRANSLATE_IN_CONTEXT("menu", "&Help"),
       {
           Item(ID_HELP_FINDER, wxTRANSLATE_IN_CONTEXT("menu", "&Help Topics")),
           Separator(),
           Item(ID_HELP_RUNPRESSFORGE, wxTRANSLATE_IN_CONTEXT("menu", "Run Pressforge")),
           Separator(),
           Item(ID_APP_ABOUT, wxTRANSLATE_IN_CONTEXT("menu", "&About Netgarner...")),
       }},
  };
  return menu;
}

// BuildPopup reads only the items, so the title plays no part here. Delete and Copy URL reuse the
// ids of the Edit commands and therefore show the same shortcuts as the accelerator table gives
// those commands; whichever view is active decides what they act on.
const MenuPopupDef& QueuePopupDef() {
  static const MenuPopupDef popup = {
      "",
      {
          Item(ID_POPUP_GOTOCURRENT, wxTRANSLATE_IN_CONTEXT("menu", "Goto Current")),
          Separator(),
          Item(ID_POPUP_DOWNLOADNOW, wxTRANSLATE_IN_CONTEXT("menu", "Download now")),
          Item(ID_EDIT_DELETE, wxTRANSLATE_IN_CONTEXT("menu", "&Delete")),
          Separator(),
          Item(ID_POPUP_MOVETOTOP, wxTRANSLATE_IN_CONTEXT("menu", "Move to Top")),
          Item(ID_POPUP_MOVETOBOTTOM, wxTRANSLATE_IN_CONTEXT("menu", "Move to bottom")),
          Separator(),
          Submenu(wxTRANSLATE_IN_CONTEXT("menu", "Ignore"),
                  {
                      Item(ID_POPUP_IGNOREFILENAME, wxTRANSLATE_IN_CONTEXT("menu", "Filename")),
                      Item(ID_POPUP_IGNOREDOMAIN, wxTRANSLATE_IN_CONTEXT("menu", "Domain")),
                  }),
          Submenu(wxTRANSLATE_IN_CONTEXT("menu", "URL"),
                  {
                      Item(ID_EDIT_COPY, wxTRANSLATE_IN_CONTEXT("menu", "&Copy URL")),
                      Item(ID_POPUP_OPENURL, wxTRANSLATE_IN_CONTEXT("menu", "Open URL in Browser")),
                  }),
          Separator(),
          Item(ID_POPUP_RANDOMIZE, wxTRANSLATE_IN_CONTEXT("menu", "Randomize")),
      }};
  return popup;
}

// The first match wins, so an id should appear once in kPrompts. The result points at a string
// literal, which the caller must not free.
const char* CommandPromptSource(int32_t id) {
  for (const PromptDef& p : kPrompts) {
    if (p.id == id) return p.text;
  }
  return nullptr;
}

CommandPrompt CommandPromptText(int32_t id) {
  const char* source = CommandPromptSource(id);
  if (!source) return {};
  // Both halves are translated as one catalogue entry, so a translation has to carry its own line
  // break. If it has none, the whole text becomes the help and the tip stays empty.
  const wxString text = wxGETTEXT_IN_CONTEXT("prompt", wxString::FromUTF8(source));
  const int newline = text.Find('\n');
  if (newline == wxNOT_FOUND) return {text, wxString()};
  // For "Delete selected entry\nDelete" the break is at index 21: Left(21) gives the help, and
  // Mid(22) skips the break and gives the tip "Delete".
  return {text.Left(static_cast<size_t>(newline)), text.Mid(static_cast<size_t>(newline) + 1)};
}

// A command may have several shortcuts, and all of them work, but AcceleratorText shows the first
// one listed. Ctrl+C stands before Ctrl+Insert so that the menu shows Ctrl+C for ID_EDIT_COPY.
const std::vector<AcceleratorDef>& AcceleratorDefs() {
  static const std::vector<AcceleratorDef> accelerators = {
      {wxACCEL_CTRL, 'C', ID_EDIT_COPY},
      {wxACCEL_CTRL, WXK_INSERT, ID_EDIT_COPY},
      {wxACCEL_CTRL, 'I', ID_FILE_NEWIMAGESCAN},
      {wxACCEL_CTRL, 'N', ID_FILE_NEWHTMLSCAN},
      {wxACCEL_NORMAL, WXK_DELETE, ID_EDIT_DELETE},
      {wxACCEL_NORMAL, WXK_F1, ID_HELP},
      {wxACCEL_SHIFT, WXK_F1, ID_CONTEXT_HELP},
      {wxACCEL_NORMAL, WXK_F5, ID_EDIT_REFRESH},
      {wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE},
      {wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE},
      {wxACCEL_SHIFT, WXK_INSERT, ID_EDIT_PASTE},
      {wxACCEL_CTRL, 'X', ID_EDIT_CUT},
  };
  return accelerators;
}

wxAcceleratorTable BuildAcceleratorTable() {
  std::vector<wxAcceleratorEntry> entries;
  for (const AcceleratorDef& a : AcceleratorDefs()) {
    entries.emplace_back(a.flags, a.keyCode, WxId(a.id));
  }
  // The table copies the entries, so the local vector may go when the function returns.
  return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

wxString AcceleratorText(int32_t id) {
  for (const AcceleratorDef& a : AcceleratorDefs()) {
    if (a.id == id) return wxAcceleratorEntry(a.flags, a.keyCode, WxId(a.id)).ToString();
  }
  return wxString();
}

const std::vector<ToolDef>& ToolbarDefs() {
  static const std::vector<ToolDef> tools = {
      {ID_FILE_NEWHTMLSCAN, "new_html_scan", false},
      {ID_FILE_NEWIMAGESCAN, "new_image_scan", false},
      {0, nullptr, false},
      {ID_EDIT_DELETE, "delete", false},
      {ID_EDIT_RESUME, "resume", false},
      {ID_EDIT_REFRESH, "refresh", false},
      {0, nullptr, false},
      {ID_VIEW_LOGS, "view_logs", true},
      {ID_VIEW_STATUS, "view_status", true},
      {ID_VIEW_FILES, "view_files", true},
      {0, nullptr, false},
      {ID_VIEW_PREFERENCES, "preferences", false},
      {0, nullptr, false},
      {ID_HELP, "help", false},
      {ID_APP_ABOUT, "about", false},
  };
  return tools;
}

// Makes a new menu on each call, and the caller owns it: BuildMenuBar passes it to the bar, while
// PopupMenuOnce deletes it after showing it.
wxMenu* BuildPopup(const MenuPopupDef& popup) {
  auto* menu = new wxMenu;
  AppendItems(*menu, popup.items);
  return menu;
}

wxMenuBar* BuildMenuBar() {
  auto* bar = new wxMenuBar;
  for (const MenuPopupDef& popup : MainMenuDef())
    bar->Append(BuildPopup(popup), MenuText(popup.title));
  return bar;
}

// The mnemonic's "&" is part of the catalogue key, so changing it in a table needs a matching
// catalogue entry. Without a translation the English text comes back.
wxString MenuText(const char* english) {
  return wxGETTEXT_IN_CONTEXT("menu", wxString::FromUTF8(english));
}
