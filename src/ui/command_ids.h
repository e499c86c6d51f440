// The desktop program's command ids: the numbers the program's own code and stored values use,
// and, beside them, the event-library id each one is given. Menus, toolbar, accelerators and
// handlers all take their ids from this one table.
#pragma once

#include <wx/defs.h>

#include <cstdint>

// The program's own commands.
inline constexpr int32_t ID_VIEW_PREFERENCES = 32771;
inline constexpr int32_t ID_FILE_NEWIMAGESCAN = 32774;
inline constexpr int32_t ID_FILE_NEWHTMLSCAN = 32775;
inline constexpr int32_t ID_EDIT_DELETE = 32776;
inline constexpr int32_t ID_EDIT_REFRESH = 32779;
inline constexpr int32_t ID_VIEW_LOGS = 32781;
inline constexpr int32_t ID_VIEW_STATUS = 32782;
inline constexpr int32_t ID_VIEW_FILES = 32783;
inline constexpr int32_t ID_EDIT_PROPERTIES = 32804;
inline constexpr int32_t ID_EDIT_BROWSE = 32805;
inline constexpr int32_t ID_POPUP_MOVETOTOP = 32806;
inline constexpr int32_t ID_POPUP_MOVETOBOTTOM = 32807;
inline constexpr int32_t ID_POPUP_RANDOMIZE = 32811;
inline constexpr int32_t ID_POPUP_GOTOCURRENT = 32813;
inline constexpr int32_t ID_HELP_RUNPRESSFORGE = 32814;
inline constexpr int32_t ID_POPUP_IGNOREDOMAIN = 32818;
inline constexpr int32_t ID_POPUP_IGNOREFILENAME = 32819;
inline constexpr int32_t ID_POPUP_OPENURL = 32820;
inline constexpr int32_t ID_POPUP_DOWNLOADNOW = 32824;
inline constexpr int32_t ID_EDIT_RESUME = 32825;

// Standard commands, with the values the desktop framework gives them.
inline constexpr int32_t ID_EDIT_COPY = 57634;
inline constexpr int32_t ID_EDIT_CUT = 57635;
inline constexpr int32_t ID_EDIT_PASTE = 57637;
inline constexpr int32_t ID_APP_ABOUT = 57664;
inline constexpr int32_t ID_APP_EXIT = 57665;
inline constexpr int32_t ID_HELP_FINDER = 57667;
inline constexpr int32_t ID_CONTEXT_HELP = 57669;
inline constexpr int32_t ID_HELP = 57670;
inline constexpr int32_t ID_DEFAULT_HELP = 57671;
inline constexpr int32_t ID_NEXT_PANE = 57680;
inline constexpr int32_t ID_PREV_PANE = 57681;
inline constexpr int32_t ID_VIEW_TOOLBAR = 59392;
inline constexpr int32_t ID_VIEW_STATUS_BAR = 59393;

// Menu ids must lie below 0x7FFF, so the program's own ids move down by a fixed offset, past the
// library's standard range (wxID_LOWEST to wxID_HIGHEST); the standard commands take the
// library's own ids where it has one, and ids of ours just above the moved range where not.
inline constexpr int kOwnCommandOffset = 26000;

struct CommandIdEntry {
  int32_t designId;
  int wxId;
  const char* name;
};

inline constexpr CommandIdEntry kCommandIds[] = {
    {ID_VIEW_PREFERENCES, ID_VIEW_PREFERENCES - kOwnCommandOffset, "ID_VIEW_PREFERENCES"},
    {ID_FILE_NEWIMAGESCAN, ID_FILE_NEWIMAGESCAN - kOwnCommandOffset, "ID_FILE_NEWIMAGESCAN"},
    {ID_FILE_NEWHTMLSCAN, ID_FILE_NEWHTMLSCAN - kOwnCommandOffset, "ID_FILE_NEWHTMLSCAN"},
    {ID_EDIT_DELETE, ID_EDIT_DELETE - kOwnCommandOffset, "ID_EDIT_DELETE"},
    {ID_EDIT_REFRESH, ID_EDIT_REFRESH - kOwnCommandOffset, "ID_EDIT_REFRESH"},
    {ID_VIEW_LOGS, ID_VIEW_LOGS - kOwnCommandOffset, "ID_VIEW_LOGS"},
    {ID_VIEW_STATUS, ID_VIEW_STATUS - kOwnCommandOffset, "ID_VIEW_STATUS"},
    {ID_VIEW_FILES, ID_VIEW_FILES - kOwnCommandOffset, "ID_VIEW_FILES"},
    {ID_EDIT_PROPERTIES, ID_EDIT_PROPERTIES - kOwnCommandOffset, "ID_EDIT_PROPERTIES"},
    {ID_EDIT_BROWSE, ID_EDIT_BROWSE - kOwnCommandOffset, "ID_EDIT_BROWSE"},
    {ID_POPUP_MOVETOTOP, ID_POPUP_MOVETOTOP - kOwnCommandOffset, "ID_POPUP_MOVETOTOP"},
    {ID_POPUP_MOVETOBOTTOM, ID_POPUP_MOVETOBOTTOM - kOwnCommandOffset, "ID_POPUP_MOVETOBOTTOM"},
    {ID_POPUP_RANDOMIZE, ID_POPUP_RANDOMIZE - kOwnCommandOffset, "ID_POPUP_RANDOMIZE"},
    {ID_POPUP_GOTOCURRENT, ID_POPUP_GOTOCURRENT - kOwnCommandOffset, "ID_POPUP_GOTOCURRENT"},
    {ID_HELP_RUNPRESSFORGE, ID_HELP_RUNPRESSFORGE - kOwnCommandOffset, "ID_HELP_RUNPRESSFORGE"},
    {ID_POPUP_IGNOREDOMAIN, ID_POPUP_IGNOREDOMAIN - kOwnCommandOffset, "ID_POPUP_IGNOREDOMAIN"},
    {ID_POPUP_IGNOREFILENAME, ID_POPUP_IGNOREFILENAME - kOwnCommandOffset,
     "ID_POPUP_IGNOREFILENAME"},
    {ID_POPUP_OPENURL, ID_POPUP_OPENURL - kOwnCommandOffset, "ID_POPUP_OPENURL"},
    {ID_POPUP_DOWNLOADNOW, ID_POPUP_DOWNLOADNOW - kOwnCommandOffset, "ID_POPUP_DOWNLOADNOW"},
    {ID_EDIT_RESUME, ID_EDIT_RESUME - kOwnCommandOffset, "ID_EDIT_RESUME"},
    {ID_EDIT_COPY, wxID_COPY, "ID_EDIT_COPY"},
    {ID_EDIT_CUT, wxID_CUT, "ID_EDIT_CUT"},
    {ID_EDIT_PASTE, wxID_PASTE, "ID_EDIT_PASTE"},
    {ID_APP_ABOUT, wxID_ABOUT, "ID_APP_ABOUT"},
    {ID_APP_EXIT, wxID_EXIT, "ID_APP_EXIT"},
    {ID_HELP_FINDER, wxID_HELP_CONTENTS, "ID_HELP_FINDER"},
    {ID_CONTEXT_HELP, wxID_CONTEXT_HELP, "ID_CONTEXT_HELP"},
    {ID_HELP, wxID_HELP, "ID_HELP"},
    {ID_DEFAULT_HELP, 6900, "ID_DEFAULT_HELP"},
    {ID_NEXT_PANE, 6901, "ID_NEXT_PANE"},
    {ID_PREV_PANE, 6902, "ID_PREV_PANE"},
    {ID_VIEW_TOOLBAR, 6903, "ID_VIEW_TOOLBAR"},
    {ID_VIEW_STATUS_BAR, 6904, "ID_VIEW_STATUS_BAR"},
};

// The event-library id of a command, or wxID_NONE for a number that is no command.
constexpr int WxId(int32_t designId) {
  for (const CommandIdEntry& e : kCommandIds) {
    if (e.designId == designId) return e.wxId;
  }
  return wxID_NONE;
}

// The command of an event-library id, or 0 when the id is none of ours.
constexpr int32_t DesignId(int wxId) {
  for (const CommandIdEntry& e : kCommandIds) {
    if (e.wxId == wxId) return e.designId;
  }
  return 0;
}
