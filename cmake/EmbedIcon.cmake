# cmake -DINPUT=icon.png -DOUTPUT=file.cpp -P EmbedIcon.cmake
# Writes a C++ source holding the PNG's bytes as the program's window icon
# (kovalmi::kWindowIconPng, kWindowIconPngSize). Without INPUT the program
# carries no icon (size 0).
set(bytes "0x00")
set(size 0)
if(INPUT)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
endif()
file(WRITE "${OUTPUT}.new"
  "// Made by cmake/EmbedIcon.cmake (the window icon; empty without generated content).\n"
  "#include <cstddef>\n#include <cstdint>\n\n"
  "namespace kovalmi {\n"
  "extern const uint8_t kWindowIconPng[] = {\n  ${bytes}\n};\n"
  "extern const std::size_t kWindowIconPngSize = ${size};\n"
  "}  // namespace kovalmi\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
