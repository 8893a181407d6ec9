# 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686): the filter and
# the kernel layer as the DLLs a 32-bit Windows host loads, in the same 32-bit
# record layout as abi32 and with the same SSE2 baseline.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(WPG_MINGW_PREFIX i686-w64-mingw32)

# The POSIX thread model gives the tests' C++ threading library; the filter
# itself uses no threads.
set(CMAKE_C_COMPILER ${WPG_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WPG_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WPG_MINGW_PREFIX}-windres)
find_program(CMAKE_DLLTOOL ${WPG_MINGW_PREFIX}-dlltool REQUIRED)
find_program(WPG_MINGW_OBJDUMP ${WPG_MINGW_PREFIX}-objdump REQUIRED)

set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# The GCC, C++ and thread runtimes are linked in, so that the DLLs and the
# test programs need nothing beside them but the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/${WPG_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test programs run under Wine, in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
