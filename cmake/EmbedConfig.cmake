# Writes OUTPUT, a C++ source holding the bytes of INPUT as built_in_config_text().
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(LENGTH "${hex}" hex_length)
math(EXPR length "${hex_length} / 2")
file(WRITE ${OUTPUT}
"// Generated from config/defaults.json; edit that file instead.
#include \"core/config.hpp\"

namespace kestrafin {
namespace {
constexpr char text[] = {${bytes} '\\0'};
}  // namespace

std::string_view built_in_config_text() { return std::string_view(text, ${length}); }

}  // namespace kestrafin
")
