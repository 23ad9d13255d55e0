// A layout folder in a temporary folder, with the process's working folder
// and home moved into it for the test and put back afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "downloader.hpp"
#include "test_env.hpp"

namespace korrin::testing {

class LayoutFolder {
public:
    LayoutFolder() : old_cwd_(std::filesystem::current_path()) {
        env_.set("HOME", root().string());
        std::filesystem::create_directories(folder());
        std::filesystem::current_path(root());
    }
    ~LayoutFolder() {
        std::error_code ec;
        std::filesystem::current_path(old_cwd_, ec);
        set_blocking_fetch(nullptr);
    }
    LayoutFolder(const LayoutFolder&) = delete;
    LayoutFolder& operator=(const LayoutFolder&) = delete;

    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path folder() const { return root() / "layouts"; }
    void write(const std::string& name, const std::string& text) const { std::ofstream(folder() / name) << text; }
    // one, two, three, plain and broken, from the texts below.
    void write_samples() const;

private:
    TempDir dir_;
    ScopedEnv env_;
    std::filesystem::path old_cwd_;
};

// Layout texts shared by the layout action tests.
inline const char* const ONE_TAB = "layout { tab name=\"main\" { pane command=\"htop\"; }; }";
inline const char* const TWO_TABS = "layout { tab name=\"a\" { pane; }; tab name=\"b\" { pane; }; }";
inline const char* const THREE_TABS =
    "layout { tab name=\"a\" { pane; }; tab name=\"b\" { pane; }; tab name=\"c\" { pane; }; }";
inline const char* const NO_TABS = "layout { pane command=\"top\"; pane; }";
inline const char* const BROKEN = "layout { pane { ; }";

inline void LayoutFolder::write_samples() const {
    write("one.kdl", ONE_TAB);
    write("two.kdl", TWO_TABS);
    write("three.kdl", THREE_TABS);
    write("plain.kdl", NO_TABS);
    write("broken.kdl", BROKEN);
}

}  // namespace korrin::testing
