#include <gtest/gtest.h>

#include <random>

#include "input/layout.hpp"
#include "input/layout_lookup.hpp"

namespace korrin {
namespace {

// Seeded mutations of the built-in documents (bytes dropped, duplicated or
// replaced by the language's own punctuation): every one parses or is
// refused, and nothing crashes. The sanitizer build runs the same cases.
TEST(LayoutRobustness, MutatedBuiltInDocumentsNeverCrash) {
    std::mt19937 rng(20261217);
    const std::string punctuation = "{}();=\"/\\#-*\n \tr0x%";
    for (const char* name : {"default", "compact", "halcyra", "hy-dashboard", "hy-marbles"}) {
        const auto text = Layout::stringified_from_default_assets(name);
        ASSERT_TRUE(text.ok());
        const std::string& base = text->text;
        for (int round = 0; round < 60; ++round) {
            std::string mutated = base;
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits && !mutated.empty(); ++e) {
                const std::size_t at = rng() % mutated.size();
                switch (rng() % 3) {
                    case 0: mutated.erase(at, 1 + rng() % 8); break;
                    case 1: mutated.insert(at, mutated.substr(at, 1 + rng() % 16)); break;
                    default: mutated[at] = punctuation[rng() % punctuation.size()]; break;
                }
            }
            auto layout = Layout::from_kdl(mutated, std::nullopt, text->swap, std::nullopt);
            if (!layout) {
                ASSERT_NE(layout.error().kdl_error(), nullptr);
            }
        }
    }
}

}  // namespace
}  // namespace korrin
