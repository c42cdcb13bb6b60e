# Cross-build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64). The posix
# thread model gives std::thread and std::mutex, which GoogleTest uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CALVORA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CALVORA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CALVORA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CALVORA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CALVORA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs carry their runtime, so they start under Wine or on a bare Windows without
# libgcc, libstdc++ or winpthread DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the test programs through Wine.
# Debian keeps wine64 out of PATH, in /usr/lib/wine.
find_program(CALVORA_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(CALVORA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CALVORA_WINE})
endif()
