// What a client sends when it opens or attaches to a session: every field
// makes the trip, and the checks run options first, then the layout, then
// the terminal size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/cli_assets_conversion.hpp"
#include "contract/codec.hpp"

namespace korrin::contract {
namespace {

template <class R>
std::string error_of(const R& got) {
    return got.ok() ? std::string("<converted>") : got.error().display();
}

wire::CliAssets minimal() {
    wire::CliAssets w;
    w.mutable_terminal_window_size()->set_rows(40);
    w.mutable_terminal_window_size()->set_cols(120);
    return w;
}

TEST(ContractCliAssetsConversion, EveryFieldRoundTrips) {
    CliAssets a;
    a.config_file_path = std::filesystem::path("/home/u/.config/korrin/config.kdl");
    a.config_dir = std::filesystem::path("/home/u/.config/korrin");
    a.should_ignore_config = true;
    Options options;
    options.scroll_buffer_size = 10000;
    options.web_server_ip = IpAddr::parse("127.0.0.1");
    options.web_server_port = 8082;
    options.default_shell = std::filesystem::path("/bin/zsh");
    a.configuration_options = options;
    a.layout = LayoutInfo{LayoutInfo::BuiltIn{"compact"}};
    a.terminal_window_size = Size{40, 120};
    a.data_dir = std::filesystem::path("/data");
    a.is_debug = true;
    a.max_panes = 8;
    a.force_run_layout_commands = true;
    a.cwd = std::filesystem::path("/work");
    a.is_resurrection = true;
    a.client_identity = "client-7";
    const auto w = cli_assets_to_proto(a);
    EXPECT_EQ(w.terminal_window_size().rows(), 40u);
    EXPECT_EQ(w.terminal_window_size().cols(), 120u);
    EXPECT_EQ(w.configuration_options().web_server_port(), 8082u);
    auto back = cli_assets_from_proto(w);
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(*back, a);

    auto bare = cli_assets_from_proto(minimal());
    ASSERT_TRUE(bare.ok());
    // No options on the wire means no options at all, not default ones.
    EXPECT_FALSE(bare->configuration_options.has_value());
    EXPECT_FALSE(bare->layout.has_value());
    EXPECT_FALSE(bare->max_panes.has_value());
    EXPECT_EQ(bare->terminal_window_size, (Size{40, 120}));
    EXPECT_EQ(encode(cli_assets_to_proto(*bare)), encode(minimal()));
}

TEST(ContractCliAssetsConversion, ChecksRunInOrder) {
    auto bad_options = minimal();
    bad_options.mutable_configuration_options()->set_default_mode(0);
    bad_options.mutable_configuration_options()->set_on_force_close(3);
    bad_options.mutable_layout();  // no layout_type
    bad_options.clear_terminal_window_size();
    EXPECT_EQ(error_of(cli_assets_from_proto(bad_options)), "Invalid InputMode value: 0");

    bad_options.mutable_configuration_options()->clear_default_mode();
    EXPECT_EQ(error_of(cli_assets_from_proto(bad_options)), "Invalid OnForceClose value: 3");
    bad_options.clear_configuration_options();
    EXPECT_EQ(error_of(cli_assets_from_proto(bad_options)), "LayoutInfo missing layout_type");
    bad_options.mutable_layout()->set_layout_url("https://example.invalid/l.kdl");
    EXPECT_EQ(error_of(cli_assets_from_proto(bad_options)), "CliAssets missing terminal_window_size");
}

TEST(ContractCliAssetsConversion, AddressesAndPorts) {
    struct Case {
        const char* ip;
        bool ok;
    };
    const std::vector<Case> cases = {{"127.0.0.1", true}, {"::1", true}, {"localhost", false}, {" 127.0.0.1", false}};
    for (const auto& c : cases) {
        auto w = minimal();
        w.mutable_configuration_options()->set_web_server_ip(c.ip);
        auto got = cli_assets_from_proto(w);
        if (c.ok) {
            EXPECT_TRUE(got.ok()) << c.ip;
        } else {
            EXPECT_EQ(error_of(got), "Invalid IP address: invalid IP address syntax") << c.ip;
        }
    }
    // A port beyond 16 bits is refused rather than wrapped onto another port.
    auto w = minimal();
    w.mutable_configuration_options()->set_web_server_port(70000);
    EXPECT_EQ(error_of(cli_assets_from_proto(w)), "Invalid port number: 70000");
}

TEST(ContractCliAssetsConversion, WideAndLossyValuesOnTheWayOut) {
    CliAssets a;
    a.config_dir = std::filesystem::path(std::string("/c\xff"));
    a.terminal_window_size = Size{(std::size_t(1) << 32) + 3, 80};
    a.max_panes = (std::size_t(1) << 32) + 1;
    Options options;
    options.scroll_buffer_size = std::size_t(1) << 32;
    options.layout_dir = std::filesystem::path(std::string("/l\xfe"));
    a.configuration_options = options;
    const auto w = cli_assets_to_proto(a);
    EXPECT_EQ(w.config_dir(), "/c\xef\xbf\xbd");
    EXPECT_EQ(w.terminal_window_size().rows(), 3u);
    EXPECT_EQ(w.max_panes(), 1u);
    EXPECT_TRUE(w.configuration_options().has_scroll_buffer_size());
    EXPECT_EQ(w.configuration_options().scroll_buffer_size(), 0u);
    EXPECT_EQ(w.configuration_options().layout_dir(), "/l\xef\xbf\xbd");
}

TEST(ContractCliAssetsConversion, FileLayoutsAlwaysCarryMetadata) {
    auto w = minimal();
    w.mutable_layout()->set_layout_file("/l/a.kdl");
    auto got = cli_assets_from_proto(w);
    ASSERT_TRUE(got.ok());
    const auto out = cli_assets_to_proto(*got);
    EXPECT_TRUE(out.layout().has_layout_metadata());
    EXPECT_EQ(out.layout().layout_file(), "/l/a.kdl");
}

}  // namespace
}  // namespace korrin::contract
