# Fails when a source file under src/ includes a header of a layer it must not
# see. The layers, bottom first:
#   files     the file layer: reading, output checks, replacing, the lock
#   core      the state records, the kit interface, key codes, coin table
#   assets    archives, models, images, sounds (no game knowledge): may use core and files
#   platform  the kit's implementations: may use core, assets and files
#   field, awards, render   the game's steps: each may use core only
#   shell     the program: may use everything
#
# Every form a project header can be included in is read: "core/kit.h" and
# <core/kit.h> (src/ is on the include path), relative ones ("../core/kit.h")
# and headers beside the file ("kit.h"). A header's layer is the folder under
# src/ it resolves to; an include that resolves to nothing under src/ and does
# not start with a layer's name is a system or library header, not checked.
#
# Runs three ways:
#   include()d from the top CMakeLists.txt: checks at configure time, and adds
#     the target check_layers, which checks again at build time whenever a
#     file under src/ changes (files added or removed re-run the configure:
#     the list is globbed with CONFIGURE_DEPENDS);
#   as a script: cmake -DKOVALMI_SRC=<folder> [-DKOVALMI_LAYER_STAMP=<file>] -P CheckLayers.cmake
#     (the build-time check, and the test with a fixture folder).

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.20)
endif()

set(kovalmi_layers files core assets platform field awards render shell)
set(kovalmi_allowed_files files)
set(kovalmi_allowed_core core)
set(kovalmi_allowed_assets core assets files)
set(kovalmi_allowed_platform core assets files platform)
set(kovalmi_allowed_field core field)
set(kovalmi_allowed_awards core awards)
set(kovalmi_allowed_render core render)
set(kovalmi_allowed_shell core assets files platform field awards render shell)

# The layer a header included from `file` belongs to, or "" for a header
# outside the project. `form` is "quote" or "angle".
function(kovalmi_header_layer src file header form out)
  get_filename_component(dir ${file} DIRECTORY)
  set(candidates "")
  if(form STREQUAL "quote")
    list(APPEND candidates ${dir}/${header})  # beside the including file first
  endif()
  list(APPEND candidates ${src}/${header})
  foreach(candidate ${candidates})
    get_filename_component(resolved ${candidate} ABSOLUTE)
    if(EXISTS ${resolved})
      file(RELATIVE_PATH rel ${src} ${resolved})
      if(rel MATCHES "^\\.\\./")
        continue()  # resolves outside src/
      endif()
      string(REGEX MATCH "^[^/]+" layer "${rel}")
      if(layer IN_LIST kovalmi_layers)
        set(${out} ${layer} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  # Not (yet) there: judged by its name alone.
  string(REGEX MATCH "^[^/]+" first "${header}")
  if(header MATCHES "/" AND first IN_LIST kovalmi_layers)
    set(${out} ${first} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Every include across layers under `src`, one line each, into `out`.
function(kovalmi_layer_faults src out)
  get_filename_component(src ${src} ABSOLUTE)
  set(faults "")
  foreach(layer ${kovalmi_layers})
    file(GLOB_RECURSE files ${src}/${layer}/*.h ${src}/${layer}/*.cpp)
    list(SORT files)
    foreach(file ${files})
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
      foreach(line ${includes})
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
          set(header "${CMAKE_MATCH_1}")
          set(form quote)
          set(shown "\"${header}\"")
        elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
          set(header "${CMAKE_MATCH_1}")
          set(form angle)
          set(shown "<${header}>")
        else()
          continue()
        endif()
        kovalmi_header_layer(${src} ${file} "${header}" ${form} target_layer)
        if(target_layer AND NOT target_layer IN_LIST kovalmi_allowed_${layer})
          file(RELATIVE_PATH rel ${src} ${file})
          string(REPLACE ";" ", " allowed "${kovalmi_allowed_${layer}}")
          string(APPEND faults "\n  src/${rel} includes ${shown} (${layer} may use: ${allowed})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT KOVALMI_SRC)
    message(FATAL_ERROR "usage: cmake -DKOVALMI_SRC=<src folder> [-DKOVALMI_LAYER_STAMP=<file>] -P CheckLayers.cmake")
  endif()
  kovalmi_layer_faults(${KOVALMI_SRC} faults)
  if(faults)
    message(FATAL_ERROR "Includes across layers (see docs/architecture.md):${faults}")
  endif()
  if(KOVALMI_LAYER_STAMP)
    file(TOUCH ${KOVALMI_LAYER_STAMP})
  endif()
  return()
endif()

kovalmi_layer_faults(${PROJECT_SOURCE_DIR}/src faults)
if(faults)
  message(FATAL_ERROR "Includes across layers (see docs/architecture.md):${faults}")
endif()
# Checked again by the build whenever a file under src/ changes.
file(GLOB_RECURSE kovalmi_layer_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h
     ${PROJECT_SOURCE_DIR}/src/*.cpp)
set(kovalmi_layer_stamp ${CMAKE_BINARY_DIR}/check_layers.stamp)
add_custom_command(
  OUTPUT ${kovalmi_layer_stamp}
  COMMAND ${CMAKE_COMMAND} -DKOVALMI_SRC=${PROJECT_SOURCE_DIR}/src -DKOVALMI_LAYER_STAMP=${kovalmi_layer_stamp}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${kovalmi_layer_sources} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Checking the includes across layers"
  VERBATIM)
add_custom_target(check_layers ALL DEPENDS ${kovalmi_layer_stamp})
