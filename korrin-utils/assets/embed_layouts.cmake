# Compiles the built-in layout documents (assets/layouts/*.kdl) into the
# library: one generated source holds their bytes, looked up by file name.
file(GLOB hy_builtin_layouts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/layouts/*.kdl)
list(SORT hy_builtin_layouts)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${hy_builtin_layouts})

set(hy_layout_arrays "")
set(hy_layout_entries "")
set(hy_layout_index 0)
foreach(layout_file IN LISTS hy_builtin_layouts)
  get_filename_component(layout_name ${layout_file} NAME)
  file(READ ${layout_file} layout_hex HEX)
  string(LENGTH "${layout_hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," layout_bytes "${layout_hex}")
  string(APPEND hy_layout_arrays
    "const unsigned char LAYOUT_${hy_layout_index}[] = {${layout_bytes} 0x00};\n")
  string(APPEND hy_layout_entries
    "    {\"${layout_name}\", std::string_view(reinterpret_cast<const char*>(LAYOUT_${hy_layout_index}), ${byte_count})},\n")
  math(EXPR hy_layout_index "${hy_layout_index} + 1")
endforeach()

set(hy_layout_source ${CMAKE_CURRENT_BINARY_DIR}/builtin_layout_files.cpp)
file(WRITE ${hy_layout_source}.in
"// Generated from korrin-utils/assets/layouts; do not edit.
#include <array>
#include <string_view>
#include <utility>

#include \"input/layout_builtin_files.hpp\"

namespace korrin {
namespace {
${hy_layout_arrays}
const std::pair<std::string_view, std::string_view> FILES[] = {
${hy_layout_entries}};
}  // namespace

std::optional<std::string_view> builtin_layout_file(std::string_view file_name) {
    for (const auto& [name, text] : FILES) {
        if (name == file_name) return text;
    }
    return std::nullopt;
}

}  // namespace korrin
")
configure_file(${hy_layout_source}.in ${hy_layout_source} COPYONLY)
target_sources(korrin_utils PRIVATE ${hy_layout_source})
