// The versions of the libraries the program runs on.
#pragma once

#include <string>

// "libcurl 7.88.1 (OpenSSL/3.0.15)": the loaded library's own report, with its TLS library.
std::string CurlRuntimeVersion();
// "wxWidgets 3.2.2". wxBase reports no version at run time (that call lives in the GUI
// library), so this is the version of the headers; the loaded library has the same major and
// minor version, which its soname fixes, and within a minor series the ABI does not change.
std::string WxRuntimeVersion();
