# Cross-building the Windows edition on Debian with mingw-w64 (posix threads).
# The libraries built by scripts/build-win.sh sit under LOTVANE_WIN_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LOTVANE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LOTVANE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LOTVANE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LOTVANE_MINGW}-windres)

# Seen by try_compile projects as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LOTVANE_WIN_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${LOTVANE_MINGW} ${LOTVANE_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# LLVM's linker (Debian's lld handles MinGW targets): GNU ld takes many minutes
# over the test executable, lld seconds. Debian's mingw-w64 GCC always runs
# GNU ld through collect2, whatever -fuse-ld says, so a specs file names lld
# as the program the driver links with.
set(lotvane_lld_flags "-specs=${CMAKE_CURRENT_LIST_DIR}/mingw-lld.specs")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${lotvane_lld_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${lotvane_lld_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${lotvane_lld_flags}")
