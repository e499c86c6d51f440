// Which operating system this build is for, for the code above the platform layer where both
// systems' rules are written out and one of them is picked: the one place outside the system's
// own sources that asks the compiler.
#pragma once

#ifdef _WIN32
inline constexpr bool kWindowsSystem = true;
#else
inline constexpr bool kWindowsSystem = false;
#endif
