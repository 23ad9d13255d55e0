// Runs a KDL test-case folder (input/ and expected_kdl/): an input with an
// expected file must read and print to exactly that file; any other input
// must be refused. Prints each failure, then "N passed, N failed".

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "kdl/reader.hpp"
#include "kdl/writer.hpp"

namespace fs = std::filesystem;

namespace {

bool slurp(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kdl-conformance <test_cases folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path inputs = root / "input";
    const fs::path expected_dir = root / "expected_kdl";
    std::error_code ec;
    if (!fs::is_directory(inputs, ec)) {
        std::cerr << "kdl-conformance: no input folder at " << inputs << "\n";
        return 2;
    }
    std::vector<fs::path> cases;
    for (const auto& e : fs::directory_iterator(inputs)) {
        if (e.is_regular_file()) cases.push_back(e.path());
    }
    std::sort(cases.begin(), cases.end());

    hy::kdl::WriteOptions wo;
    wo.sort_properties = true;
    wo.escape_solidus = true;
    wo.keep_format = false;

    std::size_t passed = 0;
    std::size_t failed = 0;
    for (const auto& input : cases) {
        const std::string name = input.filename().string();
        std::string text;
        if (!slurp(input, text)) {
            std::cout << "FAIL " << name << ": cannot read the input\n";
            ++failed;
            continue;
        }
        const auto result = hy::kdl::read(text);
        const fs::path expected_path = expected_dir / input.filename();
        std::string expected;
        if (!fs::exists(expected_path)) {
            if (result.ok()) {
                std::cout << "FAIL " << name << ": accepted, but must be refused\n";
                ++failed;
            } else {
                ++passed;
            }
            continue;
        }
        if (!slurp(expected_path, expected)) {
            std::cout << "FAIL " << name << ": cannot read the expected file\n";
            ++failed;
            continue;
        }
        if (!result.ok()) {
            std::cout << "FAIL " << name << ": refused: " << result.error().describe(text) << "\n";
            ++failed;
            continue;
        }
        std::string printed = hy::kdl::write(result.value(), wo);
        // The suite ends every output with a newline, an empty document too.
        if (printed.empty()) printed = "\n";
        if (printed != expected) {
            std::cout << "FAIL " << name << ": printed\n" << printed << "--- expected\n" << expected << "---\n";
            ++failed;
            continue;
        }
        ++passed;
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 && passed > 0 ? 0 : 1;
}
