# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix or
# -win32).
#
# TARVO_MINGW_STATIC_RUNTIME (default ON): programs and libraries carry the compiler's runtime
# inside them, so that they run under Wine or on a bare Windows machine without the runtime DLLs
# beside them (the platform layer's own tests). The whole program is built OFF: Qt's DLLs need
# libstdc++-6.dll and libgcc_s_seh-1.dll anyway, and one shared runtime keeps exceptions and
# allocations that cross our DLLs in one place.
#
# Qt for Windows is found through CMAKE_PREFIX_PATH (with QT_HOST_PATH naming the host Qt whose
# moc, rcc and uic run at build time): see scripts/build-windows.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVO_MINGW_TRIPLET x86_64-w64-mingw32)

# The unsuffixed names follow Debian's alternatives; the posix flavour is preferred because it
# has std::thread, and Qt for Windows was built with it.
find_program(CMAKE_C_COMPILER NAMES ${TARVO_MINGW_TRIPLET}-gcc-posix ${TARVO_MINGW_TRIPLET}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TARVO_MINGW_TRIPLET}-g++-posix ${TARVO_MINGW_TRIPLET}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TARVO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# BOTH, so that a CMAKE_PREFIX_PATH outside the MinGW root (Qt for Windows) is honoured.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The toolchain file is read again for every try_compile; the choice travels with it.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVO_MINGW_STATIC_RUNTIME)
if(NOT DEFINED TARVO_MINGW_STATIC_RUNTIME OR TARVO_MINGW_STATIC_RUNTIME)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
    set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
    set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
endif()
