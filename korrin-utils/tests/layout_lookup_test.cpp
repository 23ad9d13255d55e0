#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "downloader.hpp"
#include "input/config.hpp"
#include "input/layout.hpp"
#include "input/layout_lookup.hpp"
#include "test_env.hpp"

namespace korrin {
namespace {

namespace fs = std::filesystem;

class LayoutLookup : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hy-layout-lookup-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        old_cwd_ = fs::current_path();
        fs::current_path(root_);
        // A home without a configuration folder: no layouts come from the
        // user's own configuration.
        env_.set("HOME", root_.string());
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        fs::remove_all(root_);
        set_blocking_fetch(nullptr);
    }
    void write(const fs::path& p, const std::string& text) {
        fs::create_directories((root_ / p).parent_path());
        std::ofstream(root_ / p) << text;
    }
    static BlockingFetch serving(std::string body) {
        return [body = std::move(body)](const std::string&) -> Result<std::string, DownloaderError> { return body; };
    }
    testing::ScopedEnv env_;
    fs::path root_;
    fs::path old_cwd_;
};

TEST_F(LayoutLookup, DefaultsAndBuiltIns) {
    auto none = Layout::stringified_from_path_or_default(std::nullopt, root_ / "l");
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->source_name, "Halcyra project session layout");
    EXPECT_FALSE(none->swap.has_value());

    write("l/default.kdl", "layout { pane; }");
    write("l/default.swap.kdl", "swap_tiled_layout {}");
    auto from_dir = Layout::stringified_from_path_or_default(std::nullopt, root_ / "l");
    ASSERT_TRUE(from_dir.ok());
    EXPECT_EQ(from_dir->source_name, (root_ / "l" / "default").string());
    EXPECT_EQ(from_dir->text, "layout { pane; }");
    ASSERT_TRUE(from_dir->swap.has_value());
    EXPECT_EQ(from_dir->swap->first, (root_ / "l" / "default.swap.kdl").string());

    auto compact = Layout::stringified_from_path_or_default(fs::path("compact"), root_ / "l");
    ASSERT_TRUE(compact.ok());
    EXPECT_EQ(compact->source_name, "Compact layout");
    ASSERT_TRUE(compact->swap.has_value());
    EXPECT_EQ(compact->swap->first, "Compact layout swap");
    write("l/compact.kdl", "layout { mine; }");
    EXPECT_EQ(Layout::stringified_from_path_or_default(fs::path("compact"), root_ / "l")->text, "layout { mine; }");

    // The thirteen names, and the labels spelled as they are.
    for (const char* name : {"default", "ruvazur", "compact", "classic", "welcome", "disable-status-bar", "halcyra",
                             "halcyra-guest", "halcyra-host", "hy-dashboard", "hy-workflow", "hy-marbles", "hy-research"}) {
        auto r = Layout::stringified_from_default_assets(name);
        ASSERT_TRUE(r.ok()) << name;
        EXPECT_NE(r->text.find("layout"), std::string::npos) << name;
    }
    EXPECT_EQ(Layout::stringified_from_default_assets("classic")->swap->first, "Classiclayout swap");
    EXPECT_EQ(Layout::stringified_from_default_assets("halcyra")->text, Layout::stringified_from_default_assets("halcyra-guest")->text);
    auto unknown = Layout::stringified_from_default_assets("./compact");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message(), "IoError: The layout was not found, File: ./compact");
}

TEST_F(LayoutLookup, PathsAndExtensions) {
    write("my.kdl", "layout { a; }");
    write("my.swap.kdl", "swap");
    auto my = Layout::stringified_from_path_or_default(fs::path("my.layout"), std::nullopt);
    ASSERT_TRUE(my.ok());
    EXPECT_EQ(my->source_name, "my.layout");
    EXPECT_EQ(my->text, "layout { a; }");
    ASSERT_TRUE(my->swap.has_value());
    EXPECT_EQ(my->swap->first, "my.swap.kdl");

    write("sub/compact.kdl", "layout { sub; }");
    auto two = Layout::stringified_from_path_or_default(fs::path("sub/compact"), root_ / "l");
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(two->text, "layout { sub; }");

    // compact.kdl has an extension: a file only, never a built-in.
    auto file_only = Layout::stringified_from_path_or_default(fs::path("compact.kdl"), root_ / "l");
    ASSERT_FALSE(file_only.ok());
    EXPECT_EQ(file_only.error().message().rfind("IoError: No such file or directory", 0), 0u);

    write("bad.kdl", std::string("layout \xFF"));
    auto bad = Layout::stringified_from_path(fs::path("bad.kdl"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "IoError: stream did not contain valid UTF-8, File: bad.kdl");
}

TEST_F(LayoutLookup, BareNamesWithoutAFolderUseTheConfigurationFolder) {
    write(".config/hy-loom/config.kdl", "");
    write(".config/hy-loom/mine.kdl", "layout { cfg; }");
    auto mine = Layout::stringified_from_dir("mine", std::nullopt);
    ASSERT_TRUE(mine.ok());
    EXPECT_EQ(mine->text, "layout { cfg; }");
    // No built-in fallback on this branch.
    EXPECT_FALSE(Layout::stringified_from_dir("compact", std::nullopt).ok());
    fs::remove_all(root_ / ".config");
    EXPECT_EQ(Layout::stringified_from_dir("compact", std::nullopt)->source_name, "Compact layout");
    write("here.kdl", "layout { here; }");
    EXPECT_EQ(Layout::stringified_from_dir("here", std::nullopt)->text, "layout { here; }");
}

std::vector<std::string> listed_names(const std::vector<LayoutInfo>& infos) {
    std::vector<std::string> out;
    for (const auto& info : infos) {
        if (const auto* f = std::get_if<LayoutInfo::File>(&info.value)) out.push_back("file:" + f->path);
        if (const auto* b = std::get_if<LayoutInfo::BuiltIn>(&info.value)) out.push_back(b->name);
    }
    return out;
}

TEST_F(LayoutLookup, ListingSortsTheDefaultFirstAndKeepsBrokenFilesApart) {
    write("l/a.kdl", "layout { pane; }");
    write("l/B.KDL", "layout { pane; }");
    write("l/broken.kdl", "layout {");
    write("l/notes.txt", "layout");
    write("l/halcyra-host.kdl", "layout");
    auto [found, failed] = Layout::list_available_layouts(root_ / "l", std::nullopt);
    EXPECT_EQ(listed_names(found), (std::vector<std::string>{"default", "file:B", "file:a", "halcyra", "hy-dashboard",
                                                             "hy-marbles", "hy-research", "hy-workflow"}));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].layout_name, "broken");
    const auto* kdl = std::get_if<LayoutParsingError::KdlError>(&failed[0].error.value);
    ASSERT_NE(kdl, nullptr);
    EXPECT_EQ(kdl->source_code, "layout {");
    EXPECT_EQ(kdl->file_name, (root_ / "l" / "broken.kdl").string());

    auto dashboard_first = Layout::list_available_layouts(root_ / "missing", std::string("hy-dashboard"));
    EXPECT_EQ(listed_names(dashboard_first.first).front(), "hy-dashboard");
    EXPECT_TRUE(dashboard_first.second.empty());
}

TEST_F(LayoutLookup, LayoutsFromLayoutInfo) {
    using Info = LayoutInfo;
    auto builtin = Layout::from_layout_info(std::nullopt, Info{Info::BuiltIn{"compact"}});
    ASSERT_TRUE(builtin.ok());
    EXPECT_FALSE(builtin->swap_tiled_layouts.empty());

    write("l/mine.kdl", "layout { pane command=\"htop\"; }");
    auto file = Layout::from_layout_info(root_ / "l", Info{Info::File{"mine", {}}});
    ASSERT_TRUE(file.ok());
    EXPECT_FALSE(file->template_->tiled.children[0].run->command()->hold_on_start);

    set_blocking_fetch(serving("layout { tab { pane command=\"rm\"; floating_panes { pane command=\"x\"; }; }; }"));
    auto remote = Layout::from_layout_info(std::nullopt, Info{Info::Url{"https://example.com/l.kdl"}});
    set_blocking_fetch(nullptr);
    ASSERT_TRUE(remote.ok());
    // Commands of a downloaded layout wait for the user.
    EXPECT_TRUE(remote->tabs[0].tiled.children[0].run->command()->hold_on_start);
    EXPECT_TRUE(remote->tabs[0].floating[0].run->command()->hold_on_start);

    auto text = Layout::from_layout_info(std::nullopt, Info{Info::Stringified{"layout { pane; pane; }"}});
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->template_->tiled.children.size(), 2u);
}

TEST_F(LayoutLookup, DownloadsGoThroughTheDownloader) {
    set_blocking_fetch([](const std::string& url) -> Result<std::string, DownloaderError> {
        return Err(DownloaderError{DownloaderError::Kind::Request, "refused " + url});
    });
    auto refused = Layout::stringified_from_url("https://example.com/l.kdl");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "RequestError: refused https://example.com/l.kdl");
    set_blocking_fetch(serving("layout { remote; }"));
    EXPECT_EQ(Layout::stringified_from_url("https://example.com/l.kdl").value(), "layout { remote; }");
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

TEST_F(LayoutLookup, ConfigurationNodesOfALayoutTakeEffect) {
    Config base;
    base.options.layout_dir = "/kept";
    auto welcome = Layout::from_path_or_default(fs::path("welcome"), std::nullopt, base);
    ASSERT_TRUE(welcome.ok()) << welcome.error().message();
    EXPECT_EQ(welcome->second.options.session_serialization, false);
    EXPECT_EQ(welcome->second.options.layout_dir, fs::path("/kept"));
    EXPECT_FALSE(welcome->first.template_->tiled.children.empty());

    write("l/mine.kdl", "layout { pane; }\nscroll_buffer_size 77\n");
    auto mine = Layout::from_path_or_default(fs::path("mine"), root_ / "l", base);
    ASSERT_TRUE(mine.ok()) << mine.error().message();
    EXPECT_EQ(mine->second.options.scroll_buffer_size, 77u);
    EXPECT_EQ(Layout::from_path_or_default_without_config(fs::path("mine"), root_ / "l").value(), mine->first);
}

TEST_F(LayoutLookup, TheFirstFailingStepEndsTheLayoutWithConfiguration) {
    auto missing = Layout::from_path_or_default(fs::path("missing.kdl"), std::nullopt, Config{});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "IoError: No such file or directory (os error 2), File: missing.kdl");

    write("broken.kdl", "layout { pane size=\"x\"; }");
    auto broken = Layout::from_path_or_default(fs::path("broken.kdl"), std::nullopt, Config{});
    ASSERT_FALSE(broken.ok());
    ASSERT_NE(broken.error().kdl_error(), nullptr);

    write("bad-option.kdl", "layout { pane; }\nscroll_buffer_size \"lots\"\n");
    auto bad_option = Layout::from_path_or_default(fs::path("bad-option.kdl"), std::nullopt, Config{});
    ASSERT_FALSE(bad_option.ok());
}

}  // namespace
}  // namespace korrin
