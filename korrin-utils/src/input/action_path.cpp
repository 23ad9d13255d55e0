#include "input/action_path.hpp"

#include <vector>

#include "data/keys.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

std::vector<std::string> components(const std::filesystem::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p) {
        const std::string s = part.string();
        if (s.empty()) continue;                 // a trailing separator
        if (s == "." && !out.empty()) continue;  // an inner "." names the same folder
        out.push_back(s);
    }
    return out;
}

}  // namespace

std::string PathValue::lossy() const {
    std::string out;
    for (char32_t c : utf8_decode(native())) out += utf8_encode(c);
    return out;
}

bool operator==(const PathValue& a, const PathValue& b) { return components(a) == components(b); }

}  // namespace korrin
