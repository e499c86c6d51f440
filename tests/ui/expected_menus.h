// The menus and prompts as the program must show them, in English and Danish, written out here
// on their own so that a slip in the program's tables or in da.po shows up against them.
#pragma once

#include <cstdint>
#include <vector>

// Holds the expected texts as plain tables that tests read through four accessor functions. Popups
// are flat lists in display order, where depth alone tells which items belong to a submenu, so a
// comparison needs no tree. Prompts are a separate list keyed by command id. The English text does
// double duty: it is compared with the program's own tables, and it is the key by which the Danish
// text is looked up in the catalogue, so both must be changed together with the program's text.
struct ExpectedItem {
  int depth;            // 0: in the popup; 1: in the submenu named by the item before
  const char* english;  // nullptr: a separator
  // In the tables below it is nullptr exactly where english is, for a separator; a text that stays
  // the same in Danish is written out again, as with "&Toolbar".
  const char* danish;
};

// A popup's title is translated in the same "menu" context as its items.
struct ExpectedPopup {
  const char* english;
  const char* danish;
  std::vector<ExpectedItem> items;
};

// Popups are matched by position, so their order here is part of what is tested. The table is
// built on the first call and lives until the program ends, so references into it stay valid.
inline const std::vector<ExpectedPopup>& ExpectedMainMenu() {
  static const std::vector<ExpectedPopup> menu = {
      {"&File",
       "&Filer",
       {{0, "&New HTML Scan", "&Ny HTML Session"},
        {0, "New &Image Scan", "Ny &Image Session"},
        {0, nullptr, nullptr},
        {0, "E&xit", "&Afslut"}}},
      {"&Edit",
       "R&ediger",
       {{0, "&Delete", "&Slet"},
        {0, "Res&ume", "&Genoptag"},
        {0, "&Refresh", "&Opdater"},
        {0, nullptr, nullptr},
        {0, "&Browse", "&Vis"},
        {0, "&Properties", "&Egenskaber"}}},
      {"&View",
       "&Vis",
       {{0, "&Toolbar", "&Toolbar"},
        {0, "&Status Bar", "&Status Bar"},
        {0, nullptr, nullptr},
        {0, "View logs", "Vis logning"},
        {0, "View Status", "Vis Status"},
        {0, "View Files", "Vis Filer"},
        {0, nullptr, nullptr},
        {0, "&Preferences", "&Egenskaber"}}},
      {"&Help",
       "&Hjælp",
       {{0, "&Help Topics", "&Indhold"},
        {0, nullptr, nullptr},
        {0, "Run Pressforge", "Run Pressforge"},
        {0, nullptr, nullptr},
        {0, "&About Netgarner...", "&Om Netgarner..."}}},
  };
  return menu;
}

// Holds the items alone, since the popup has no title to compare. "Ignore" and "URL" open
// submenus: the items of depth 1 after each belong to it, and the next item of depth 0 closes it.
inline const std::vector<ExpectedItem>& ExpectedQueueMenu() {
  static const std::vector<ExpectedItem> menu = {
      {0, "Goto Current", "Gå til aktive"},
      {0, nullptr, nullptr},
      {0, "Download now", "Hent nu"},
      {0, "&Delete", "&Slet"},
      {0, nullptr, nullptr},
      {0, "Move to Top", "Flyt til top"},
      {0, "Move to bottom", "Flyt til bund"},
      {0, nullptr, nullptr},
      {0, "Ignore", "Spring over"},
      {1, "Filename", "Filnavn"},
      {1, "Domain", "Domæne"},
      {0, "URL", "URL"},
      {1, "&Copy URL", "&Kopier URL"},
      {1, "Open URL in Browser", "Åbn URL i Browser"},
      {0, nullptr, nullptr},
      {0, "Randomize", "Bland listen"},
  };
  return menu;
}

struct ExpectedPrompt {
  // The command's number as in CommandIdEntry::designId, not the id the event library uses.
  int32_t id;
  // Two texts joined by a newline, compared and translated as one string: a change to either half
  // changes the catalogue key.
  const char* english;
  const char* danish;  // nullptr: the English text stands
};

// The order carries no meaning, as the tests look prompts up by id; 32825 stands between 32776 and
// 32779. A command missing here is expected to have no prompt at all, so a new prompt in the
// program needs an entry.
inline const std::vector<ExpectedPrompt>& ExpectedPrompts() {
  static const std::vector<ExpectedPrompt> prompts = {
      {32771, "Show preferences\nPreferences", "Vis egenskaber\nVis globale egenskaber"},
      {32774, "Create a new Image Scan\nImage Scan",
       "Nyt billede download\nOpret nyt billede download"},
      {32775, "Create a new HTML Scan\nHTML Scan", "Ny HTML download\nOpret ny HTML side download"},
      {32776, "Delete selected entry\nDelete", "Slet\nSlet"},
      {32825, "Continue the stopped session\nResume", "Genoptag den stoppede session\nGenoptag"},
      {32779, "Refresh display\nRefresh", "Opdater listen\nOpdater listen"},
      {32781, "View logs\nLog", "Vis logning\nLogning"},
      {32782, "View Status\nStatus", "Vis status\nStatus"},
      {32783, "View scheduled files\nDownload files", "Vis file køen\nVis filer i kø"},
      {32804, "Show properties for download session\nProperties",
       "Vis egenskaber for sessionen\nEgenskaber"},
      {32805, "Browse the target folder\nBrowse", "Vis destinationsmappen\nVis mappe"},
      {32806, "Move selected item(s) to the top\nMove to top",
       "Flyt de valgte filer øverst\nFlyt øverst"},
      {32807, "Move selected item(s) to the bottom\nMove to bottom",
       "Flyt de valgte filer nederst\nFlyt nederst"},
      {32811, "Randomize selected files\nRandomize", "Bland de valgte filer\nBland"},
      {32813, "Select the file being downloaded\nGoto Current",
       "Marker filen der hentes nu\nGå til aktive"},
      {32814, "Run the Pressforge tool\nPressforge", "Start værktøjet Pressforge\nPressforge"},
      {32818, "Ignore this domain from future downloads\nIgnore Domain",
       "Spring dette domæne over fremover\nIgnorer domæne"},
      {32819, "Ignore filename from future downloads\nIgnore filename",
       "Spring dette filnavn over fremover\nIgnorer filnavn"},
      {32820, "Open URL in a web-browser\nOpen Browser", "Åbn URL'en i en webbrowser\nÅbn browser"},
      {32824, "Download files next\nGive priority to files in queue...",
       "Hent filer nu\nGiv prioritet til disse filer i køen"},
  };
  return prompts;
}
