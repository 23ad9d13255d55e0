// Any byte string: the reader must return a document or an error, and a
// document it accepts must print to text that reads back to the same print.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kdl/reader.hpp"
#include "kdl/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    hy::kdl::ReadOptions keep;
    keep.keep_format = true;
    auto kept = hy::kdl::read(text, keep);
    if (kept.ok() && hy::kdl::write(kept.value()) != text) std::abort();

    auto plain = hy::kdl::read(text);
    if (plain.ok() != kept.ok()) std::abort();
    if (!plain.ok()) return 0;
    const std::string printed = hy::kdl::write(plain.value());
    auto again = hy::kdl::read(printed);
    if (!again.ok() || hy::kdl::write(again.value()) != printed) std::abort();
    return 0;
}
