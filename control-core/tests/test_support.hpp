#pragma once
// Helpers shared by the control-core tests.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/writer.hpp"

namespace hy::control::testing {

// Parses a generic value (keys sorted, last repeat wins), failing the test on bad JSON.
inline json::Node value_of(std::string_view text) {
    auto r = json::parse_value(text);
    EXPECT_TRUE(r.ok()) << text;
    return r.ok() ? *r : json::Node{};
}

inline std::string fixture_text(const std::string& name) {
    std::ifstream in(std::string(HY_TEST_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace hy::control::testing
