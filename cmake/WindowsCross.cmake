# What the cross build for Windows needs beyond the toolchain file (included
# by the top-level CMakeLists.txt when cross-compiling for Windows): the AVX2
# stack fix below, and from the build machine:
# - glm and CLI11, header-only: their headers are copied into the build
#   folder, so that the build machine's include folder (with its C library's
#   headers) is never on the cross compiler's path;
# - GoogleTest, built from Debian's sources (googletest) with the cross
#   compiler.
# Windows aligns the stack to 16 bytes only, but GCC spills 256-bit AVX2
# values (coin_grid_avx2.cpp, push_direction.h) with aligned 32-byte moves,
# which then fault (GCC bug 54412): the assembler makes every such move an
# unaligned one, which costs nothing on aligned data.
add_compile_options(-Wa,-muse-unaligned-vector-move)

include(${PROJECT_SOURCE_DIR}/cmake/HostHeaders.cmake)
kovalmi_host_headers("libglm-dev and libcli11-dev" glm CLI)

if(BUILD_TESTING)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "/usr/src/googletest is missing: install googletest")
  endif()
  # Windows' own threads, not winpthread's.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # googletest's own CMakeLists.txt names them GTest::gtest, GTest::gtest_main, ...
endif()

# The tests run under Wine: ctest starts every program through the wrapper,
# and GoogleTest's cases are listed when ctest runs, not at the build.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/windows/wine-run.sh)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The Ogg Vorbis libraries are static here, and a static library must come
# after those that use it: vorbisfile and vorbisenc use vorbis, all use ogg.
set_property(TARGET PkgConfig::VORBIS APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${VORBIS_LINK_LIBRARIES})
set_property(TARGET PkgConfig::VORBISENC APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${VORBIS_LINK_LIBRARIES})
