/*
 * Collects the existing catalogue folders in order of preference, registers them as lookup
 * prefixes, and only then loads the library's and the program's catalogues for the system's
 * language.
 */
#include "ui/translations.h"

#include <wx/translation.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

std::vector<std::string> CatalogueFolders() {
  std::vector<std::string> folders;
  // With an error code is_directory does not throw; a folder that cannot be examined counts as
  // absent.
  std::error_code ec;
  // A translator's catalogue tried without installing it comes first.
  if (const char* own = std::getenv("NETGARNER_LOCALE_DIR");
      own && *own && std::filesystem::is_directory(Utf8ToPath(own), ec)) {
    folders.push_back(own);
  }
  const std::filesystem::path installed =
      Utf8ToPath(GetProgramFolder()) / ".." / "share" / "locale";
  if (std::filesystem::is_directory(installed, ec)) {
    folders.push_back(PathToUtf8(installed.lexically_normal()));
  }
#ifdef NG_BUILD_LOCALE_DIR
  if (std::filesystem::is_directory(Utf8ToPath(NG_BUILD_LOCALE_DIR), ec)) {
    folders.push_back(NG_BUILD_LOCALE_DIR);
  }
#endif
  return folders;
}

void SetUpTranslations() {
  auto* translations = new wxTranslations;
  wxTranslations::Set(translations);  // owns it from here on
  // The prefixes must be in place before the catalogues are added below, since adding one searches
  // the folders known by then.
  for (const std::string& folder : CatalogueFolders()) {
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(folder));
  }
  translations->SetLanguage(wxLANGUAGE_DEFAULT);
  translations->AddStdCatalog();
  // The texts in the code are US English, so that language needs no catalogue file.
  translations->AddCatalog("netgarner", wxLANGUAGE_ENGLISH_US);
}
