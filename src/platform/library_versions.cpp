/*
 * Builds short display texts for the libraries, taking libcurl's at run time and wxWidgets' from
 * macros.
 */
#include "platform/library_versions.h"

#include <curl/curl.h>
#include <wx/string.h>

std::string CurlRuntimeVersion() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // A libcurl without TLS reports a null ssl_version, so the parentheses are left out.
  std::string text = std::string("libcurl ") + (info && info->version ? info->version : "?");
  if (info && info->ssl_version) text += std::string(" (") + info->ssl_version + ")";
  return text;
}

std::string WxRuntimeVersion() {
  return "wxWidgets " + std::to_string(wxMAJOR_VERSION) + "." + std::to_string(wxMINOR_VERSION) +
         "." + std::to_string(wxRELEASE_NUMBER);
}
