# The Debian package (tools/package.sh runs cpack): both programs and what is installed with
# them, under /usr, its dependencies worked out by dpkg-shlibdeps from the programs' libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME netgarner)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Netgarner developers")
set(CPACK_PACKAGE_CONTACT "The Netgarner developers <dev@netgarner.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # netgarner_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The first line is the summary, the others the long description (CPack indents them and
# writes an empty line as Debian's " .").
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "downloader of web sites and numbered image series
Netgarner takes a start URL and a target folder and brings what the URL
leads to onto the local disk: an HTML Scan crawls a site and keeps its pages
and files, an Image Scan fetches a numbered image series from the URL of one
of its images.

Several sessions run at once under a scheduler, each with its own log and a
queue that can be watched, thinned out and reordered while it runs. Filters
by extension, name, size and link depth choose what is kept.

The package holds the desktop program netgarner (wxWidgets) and the command
line netgarner-cli, which runs the same scans from the shell.")
include(CPack)
