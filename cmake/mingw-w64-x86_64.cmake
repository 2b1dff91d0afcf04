# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread);
# CTest runs every test program through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
# GCC 12 warns falsely about overlapping copies inside libstdc++'s strings at -O3 (GCC bug 105651).
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
# Linked statically: the programs need no DLLs beside them, only the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
