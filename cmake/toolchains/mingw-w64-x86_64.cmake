# Cross-compiling for 64-bit Windows with Debian's MinGW-w64.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#         -DKOVALMI_WINDOWS_DEPS=<prefix of the cross-built libraries>
#
# The -posix compilers: the game uses std::thread and std::mutex, which the
# win32 thread model of Debian's MinGW-w64 does not have. The libraries the
# game links (SDL2, SDL2_mixer, SDL2_ttf, epoxy, libpng, libogg, libvorbis,
# freetype) come from scripts/windows/deps.sh, which builds them with this
# same file into the prefix given as KOVALMI_WINDOWS_DEPS (a cache variable,
# or the environment variable of that name at the first configure).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KOVALMI_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KOVALMI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOVALMI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KOVALMI_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KOVALMI_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KOVALMI_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${KOVALMI_MINGW_TRIPLE}-strip CACHE FILEPATH "")

if(NOT KOVALMI_WINDOWS_DEPS AND DEFINED ENV{KOVALMI_WINDOWS_DEPS})
  set(KOVALMI_WINDOWS_DEPS "$ENV{KOVALMI_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built libraries")
endif()
# try_compile projects read this file again: hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOVALMI_WINDOWS_DEPS)

# Headers, libraries and CMake packages only from MinGW's own tree (zlib from
# libz-mingw-w64-dev lives there) and the libraries' prefix; programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KOVALMI_MINGW_TRIPLE})
if(KOVALMI_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${KOVALMI_WINDOWS_DEPS}")
  # pkg-config (epoxy, vorbis) sees only the prefix's .pc files, never the
  # build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} "${KOVALMI_WINDOWS_DEPS}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${KOVALMI_MINGW_TRIPLE}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib linked in (libz.a), not as zlib1.dll beside the game.
set(ZLIB_USE_STATIC_LIBS ON)

# GCC's own run-time (libgcc, libstdc++, winpthread) linked in, so that a
# program or DLL built here needs only Windows' DLLs and the libraries' DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
