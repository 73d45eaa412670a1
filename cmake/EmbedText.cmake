# embed_text(<target> <source file> <header>): the bytes of a data file as a
# header that <target> includes as "<header>", defining embedded::kText
# (std::string_view). The data file stays the one source: the header is made
# again whenever it changes. Each header's text has internal linkage, so two
# libraries' embedded texts linked into one program stay apart.
function(embed_text target source header)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${header})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${source})
  file(WRITE ${out}.new
    "// Made by the build from ${shown}; edit that file.\n"
    "#pragma once\n#include <string_view>\n\nnamespace embedded {\n"
    "constexpr char kBytes[] = {${bytes} '\\0'};\n"
    "constexpr std::string_view kText{kBytes, ${size}};\n"
    "}  // namespace embedded\n")
  configure_file(${out}.new ${out} COPYONLY)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/embedded)
endfunction()
