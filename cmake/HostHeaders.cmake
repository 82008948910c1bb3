# Header-only libraries taken from the build machine by the cross builds
# (Windows, the browser): each folder of /usr/include named is copied into
# the build folder, so that the build machine's include folder (with its C
# library's headers) is never on the cross compiler's path, and glm::glm and
# CLI11::CLI11 point there. `packages` names what installs them, for the error.
function(kovalmi_host_headers packages)
  set(dest ${CMAKE_BINARY_DIR}/host-headers)
  foreach(dir ${ARGN})
    if(NOT EXISTS /usr/include/${dir})
      message(FATAL_ERROR "/usr/include/${dir} is missing: install ${packages}")
    endif()
    file(COPY /usr/include/${dir} DESTINATION ${dest})
  endforeach()
  add_library(glm::glm INTERFACE IMPORTED GLOBAL)
  target_include_directories(glm::glm SYSTEM INTERFACE ${dest})
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${dest})
  set(kovalmi_host_headers ${dest} PARENT_SCOPE)
endfunction()
