# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and std::mutex need). NG_WINDOWS_PREFIX names the folder of the libraries built by
# tools/windows/build.sh; everything is linked statically so each .exe runs alone.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ng_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ng_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ng_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${ng_triple}-windres)
set(CMAKE_AR ${ng_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ng_triple}-ranlib CACHE FILEPATH "")

# Passed on to try_compile projects, which read the toolchain file afresh.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NG_WINDOWS_PREFIX)
if(NOT NG_WINDOWS_PREFIX AND DEFINED ENV{NG_WINDOWS_PREFIX})
  set(NG_WINDOWS_PREFIX $ENV{NG_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${ng_triple} ${NG_WINDOWS_PREFIX})
set(CMAKE_PREFIX_PATH ${NG_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
