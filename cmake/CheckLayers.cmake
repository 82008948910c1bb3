# Fails the configuration when a source file under src/ includes a header of a
# layer it must not see. The layers, bottom first:
#   files     the file layer: reading, output checks, replacing, the lock
#   core      the state records, the kit interface, key codes, coin table
#   assets    archives, models, images, sounds (no game knowledge): may use files
#   platform  the kit's implementations: may use core, assets and files
#   field, awards, render   the game's steps: each may use core only
#   shell     the program: may use everything
# Run at configure time (include()) or as a script (cmake -DKOVALMI_SRC=... -P).
if(NOT KOVALMI_SRC)
  set(KOVALMI_SRC ${PROJECT_SOURCE_DIR}/src)
endif()

set(kovalmi_allowed_files files)
set(kovalmi_allowed_core core)
set(kovalmi_allowed_assets assets files)
set(kovalmi_allowed_platform core assets files platform)
set(kovalmi_allowed_field core field)
set(kovalmi_allowed_awards core awards)
set(kovalmi_allowed_render core render)
set(kovalmi_allowed_shell core assets files platform field awards render shell)

set(kovalmi_layer_faults "")
foreach(layer files core assets platform field awards render shell)
  file(GLOB_RECURSE kovalmi_layer_files ${KOVALMI_SRC}/${layer}/*.h ${KOVALMI_SRC}/${layer}/*.cpp)
  foreach(file ${kovalmi_layer_files})
    file(STRINGS ${file} kovalmi_includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${kovalmi_includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]+" target_layer "${header}")
      if(NOT header MATCHES "/")
        continue()  # a header beside the file
      endif()
      list(FIND kovalmi_allowed_${layer} ${target_layer} found)
      if(found EQUAL -1)
        file(RELATIVE_PATH rel ${KOVALMI_SRC} ${file})
        string(APPEND kovalmi_layer_faults "\n  src/${rel} includes \"${header}\" (${layer} may use: ${kovalmi_allowed_${layer}})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(kovalmi_layer_faults)
  message(FATAL_ERROR "Includes across layers (see docs/architecture.md):${kovalmi_layer_faults}")
endif()
