# The layer check against a fixture source folder: each upward include, in
# quotes, in angle brackets and through a relative path, is refused with the
# file and the header named; the allowed forms beside them are not named.
# Run: cmake -DCHECK_LAYERS=<cmake/CheckLayers.cmake> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.20)
set(fixture ${CMAKE_CURRENT_LIST_DIR}/layer_fixture/src)
execute_process(COMMAND ${CMAKE_COMMAND} -DKOVALMI_SRC=${fixture} -P ${CHECK_LAYERS}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a folder with upward includes:\n${out}")
endif()
set(refused
    "src/field/upward_quote.cpp includes \"render/render.h\""
    "src/field/upward_angle.cpp includes <render/render.h>"
    "src/field/upward_relative.cpp includes \"../render/render.h\""
    "src/platform/sdl/deep.cpp includes <field/allowed.h>")
foreach(line IN LISTS refused)
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not named: ${line}\n${out}")
  endif()
endforeach()
string(FIND "${out}" "allowed.cpp" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "an allowed include was refused:\n${out}")
endif()

# The same folder without the faulty files passes.
set(clean ${CMAKE_CURRENT_BINARY_DIR}/layer_fixture_clean)
file(REMOVE_RECURSE ${clean})
file(COPY ${fixture}/ DESTINATION ${clean})
file(REMOVE ${clean}/field/upward_quote.cpp ${clean}/field/upward_angle.cpp ${clean}/field/upward_relative.cpp
     ${clean}/platform/sdl/deep.cpp)
execute_process(COMMAND ${CMAKE_COMMAND} -DKOVALMI_SRC=${clean} -P ${CHECK_LAYERS}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${clean})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the check refused a folder with only allowed includes:\n${out}${err}")
endif()
