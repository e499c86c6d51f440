// The program's texts in the user's language: the Danish catalogue of the menus and prompts,
// and the library's own catalogue for its stock texts.
#pragma once

#include <string>
#include <vector>

// The folders searched for <folder>/<language>/LC_MESSAGES/netgarner.mo: $NETGARNER_LOCALE_DIR
// (a catalogue being tried), the installed one beside the program (../share/locale) and the build
// tree's, where they exist.
std::vector<std::string> CatalogueFolders();

// Installs the catalogues for the system's language (LC_ALL, LC_MESSAGES, LANG).
void SetUpTranslations();
