# The browser build (WebAssembly with Emscripten: emcmake cmake ...
# -DKOVALMI_WEB_DEPS=PREFIX), included by the top-level CMakeLists.txt before
# it looks for the libraries. scripts/build-web.sh runs it; docs/web.md
# explains it.
# - The libraries are static ones built from Debian's sources into
#   KOVALMI_WEB_DEPS (scripts/web/deps.sh); Emscripten's own ports are not
#   used.
# - OpenGL is OpenGL ES 3.0 (WebGL 2) through the GLES3 header: the stand-in
#   for <epoxy/gl.h> in src/platform/web/include.
# - glm, CLI11 and fast_float are header-only: their headers are copied from
#   the build machine into the build folder, so that the build machine's
#   include folder is never on Emscripten's path.
# - Only the game program is built, and the field's unit tests
#   (field-tests-node: the coin grid's 128-bit SIMD form is this build's
#   own, coin_grid_simd128.cpp); the other tests run on the build machine,
#   the golden replays through the program under node (scripts/web/tests.sh).
if(NOT KOVALMI_WEB_DEPS OR NOT EXISTS ${KOVALMI_WEB_DEPS}/lib/libSDL2.a)
  message(FATAL_ERROR "The web build needs -DKOVALMI_WEB_DEPS=PREFIX (scripts/web/deps.sh prints it)")
endif()
list(APPEND CMAKE_PREFIX_PATH ${KOVALMI_WEB_DEPS})
list(APPEND CMAKE_FIND_ROOT_PATH ${KOVALMI_WEB_DEPS})
set(ENV{PKG_CONFIG_LIBDIR} ${KOVALMI_WEB_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ZLIB_ROOT ${KOVALMI_WEB_DEPS})
set(PNG_PNG_INCLUDE_DIR ${KOVALMI_WEB_DEPS}/include)
set(PNG_LIBRARY ${KOVALMI_WEB_DEPS}/lib/libpng16.a)
set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
set(KOVALMI_BENCH OFF CACHE BOOL "" FORCE)
set(KOVALMI_CONTENT OFF CACHE BOOL "" FORCE)

# Exceptions are caught (CLI11 and the file layer throw and catch them).
# WebAssembly's 128-bit SIMD (every browser since 2021 has it), also under
# the game's SSE2 forms (Emscripten carries the SSE2 intrinsics over): its
# float and double lanes round as the scalar operations do and there is no
# fused multiply-add, so the arithmetic stays bit for bit the desktop's (the
# golden replays under node check it).
add_compile_options(-fexceptions -msimd128 -msse2 -flto)
add_link_options(-flto)
add_link_options(-fexceptions)

# Not the SDL2 CMake file of Emscripten's sysroot, which stands for its port.
set(SDL2_DIR ${KOVALMI_WEB_DEPS}/lib/cmake/SDL2 CACHE PATH "" FORCE)
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
foreach(lib SDL2_mixer SDL2_ttf)
  if(NOT TARGET ${lib}::${lib})
    add_library(${lib}::${lib} INTERFACE IMPORTED)
    set_target_properties(${lib}::${lib} PROPERTIES INTERFACE_LINK_LIBRARIES ${lib}::${lib}-static)
  endif()
endforeach()
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)
target_include_directories(PkgConfig::EPOXY SYSTEM INTERFACE ${PROJECT_SOURCE_DIR}/src/platform/web/include)

include(${PROJECT_SOURCE_DIR}/cmake/HostHeaders.cmake)
kovalmi_host_headers("libglm-dev, libcli11-dev and libfast-float-dev" glm CLI fast_float)
add_library(kovalmi_fast_float INTERFACE IMPORTED)
target_include_directories(kovalmi_fast_float SYSTEM INTERFACE ${kovalmi_host_headers})

# The programs, linked from the same objects: `kovalmi` for the page (its
# file system in memory, the save and settings folder kept in the browser's
# IndexedDB; started by the page once that folder is read) and `kovalmi-node`
# for the tests under node, which reads and writes the machine's real files
# (NODERAWFS). Called at the end of the top-level CMakeLists.txt.
# ASYNCIFY lets the frame's wait (SDL_Delay) give the browser its turn.
function(kovalmi_web_programs)
  # SDL's audio and its callbacks call two of Emscripten's library functions
  # the linker does not see; their names begin with $, which a response file
  # carries past CMake, ninja and the shell.
  file(WRITE ${CMAKE_BINARY_DIR}/web-library-functions.rsp
       "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\"]\n")
  set(common @${CMAKE_BINARY_DIR}/web-library-functions.rsp -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
             -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sTOTAL_STACK=1048576 -sFORCE_FILESYSTEM=1
             -sEXIT_RUNTIME=1)
  # Only the page waits: the headless runs under node never sleep, and
  # without ASYNCIFY's bookkeeping the same code runs about a tenth faster.
  target_link_options(kovalmi PRIVATE ${common} -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -lidbfs.js
                      -sEXPORTED_RUNTIME_METHODS=[FS,IDBFS,ENV,addRunDependency,removeRunDependency])
  set_target_properties(kovalmi PROPERTIES SUFFIX .js)
  get_target_property(sources kovalmi SOURCES)
  set(absolute)
  foreach(source ${sources})
    if(IS_ABSOLUTE ${source})
      list(APPEND absolute ${source})
    else()
      list(APPEND absolute ${PROJECT_SOURCE_DIR}/src/shell/${source})
    endif()
  endforeach()
  add_executable(kovalmi-node ${absolute})
  target_link_libraries(kovalmi-node PRIVATE kovalmi_shell kovalmi_sdl)
  target_link_options(kovalmi-node PRIVATE ${common} -sNODERAWFS=1)
  set_target_properties(kovalmi-node PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# The field's unit tests under node (the coin grid's fast form checked against
# the full scan, damaged saves included), with GoogleTest built from Debian's
# googletest sources like the Windows build's. Called at the end of the
# top-level CMakeLists.txt; built by scripts/build-web.sh.
function(kovalmi_web_field_tests)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "/usr/src/googletest is missing: install googletest")
  endif()
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(dir ${PROJECT_SOURCE_DIR}/tests/field)
  add_executable(field-tests-node EXCLUDE_FROM_ALL ${dir}/launch_test.cpp ${dir}/motion_test.cpp
                 ${dir}/coin_field_test.cpp ${dir}/push_test.cpp ${dir}/push_direction_test.cpp
                 ${dir}/indexed_step_test.cpp)
  target_include_directories(field-tests-node PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(field-tests-node PRIVATE kovalmi_field gtest_main)
  target_link_options(field-tests-node PRIVATE -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=8388608 -sEXIT_RUNTIME=1
                      -sNODERAWFS=1)
  set_target_properties(field-tests-node PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
