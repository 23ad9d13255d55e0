// Any text as a layout document, and as its swap document: the parser must
// give a layout or an error, and never crash or hang.

#include <cstddef>
#include <cstdint>
#include <string>

#include "input/layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)korrin::Layout::from_kdl(text, std::nullopt, std::nullopt, std::nullopt);
    (void)korrin::Layout::from_kdl("layout { tab_template name=\"ui\" { children; }; }", std::nullopt,
                                   std::make_pair(std::string("swap"), text), std::nullopt);
    return 0;
}
