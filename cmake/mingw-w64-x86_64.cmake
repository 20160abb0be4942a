# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads variant, for
# std::thread). Programs link the C and C++ runtimes and winpthread statically, so nothing but the
# system's own DLLs is needed beside the .exe. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TW_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TW_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TW_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TW_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TW_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# add_test() runs the cross-built programs through Wine; the caller's environment chooses the
# WINEPREFIX.
find_program(TW_WINE NAMES wine64 wine)
if(TW_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TW_WINE})
endif()
