# Third-party libraries, all from Debian packages. wxWidgets has no CMake config on Debian and
# FindwxWidgets sets variables rather than targets, so each flavour gets an INTERFACE target of
# its own, from its own find_package call (a second call overwrites the first one's variables).
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)

if(WIN32)
  # The Windows build's static wxMSW (tools/windows/build.sh) comes with a CMake package.
  set(wxWidgets_USE_STATIC ON)
  find_package(wxWidgets 3.2 CONFIG REQUIRED COMPONENTS base core)
  add_library(ng_wxbase INTERFACE)
  target_link_libraries(ng_wxbase INTERFACE wx::base)
  if(NG_BUILD_GUI)
    add_library(ng_wxgui INTERFACE)
    target_link_libraries(ng_wxgui INTERFACE wx::core wx::base)
  endif()
else()
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS base)
  add_library(ng_wxbase INTERFACE)
  target_include_directories(ng_wxbase SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(ng_wxbase INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(ng_wxbase INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(ng_wxbase INTERFACE ${wxWidgets_LIBRARIES})

  if(NG_BUILD_GUI)
    unset(wxWidgets_LIBRARIES)
    unset(wxWidgets_INCLUDE_DIRS)
    find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
    add_library(ng_wxgui INTERFACE)
    target_include_directories(ng_wxgui SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(ng_wxgui INTERFACE ${wxWidgets_DEFINITIONS})
    target_compile_options(ng_wxgui INTERFACE ${wxWidgets_CXX_FLAGS})
    target_link_libraries(ng_wxgui INTERFACE ${wxWidgets_LIBRARIES})
  endif()
endif()

if(NG_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # cpp-httplib's class layouts depend on defines only its pkg-config file carries.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
