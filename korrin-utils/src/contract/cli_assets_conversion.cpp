#include "contract/cli_assets_conversion.hpp"

#include "contract/options_conversion.hpp"
#include "contract/server_msg_conversion.hpp"
#include "fs_util.hpp"

namespace korrin::contract {

namespace {

std::optional<std::filesystem::path> optional_path(bool present, const std::string& text) {
    if (!present) return std::nullopt;
    return std::filesystem::path(text);
}

}  // namespace

Result<CliAssets> cli_assets_from_proto(const wire::CliAssets& msg) {
    CliAssets out;
    if (msg.has_configuration_options()) {
        auto options = options_from_proto(msg.configuration_options());
        if (!options) return Err(std::move(options).error());
        out.configuration_options = std::move(*options);
    }
    if (msg.has_layout()) {
        auto layout = layout_info_from_proto(msg.layout());
        if (!layout) return Err(std::move(layout).error());
        out.layout = std::move(*layout);
    }
    if (!msg.has_terminal_window_size()) return Err(Error::msg("CliAssets missing terminal_window_size"));
    out.terminal_window_size.rows = msg.terminal_window_size().rows();
    out.terminal_window_size.cols = msg.terminal_window_size().cols();
    out.config_file_path = optional_path(msg.has_config_file_path(), msg.config_file_path());
    out.config_dir = optional_path(msg.has_config_dir(), msg.config_dir());
    out.should_ignore_config = msg.should_ignore_config();
    out.data_dir = optional_path(msg.has_data_dir(), msg.data_dir());
    out.is_debug = msg.is_debug();
    if (msg.has_max_panes()) out.max_panes = msg.max_panes();
    out.force_run_layout_commands = msg.force_run_layout_commands();
    out.cwd = optional_path(msg.has_cwd(), msg.cwd());
    out.is_resurrection = msg.is_resurrection();
    if (msg.has_client_identity()) out.client_identity = msg.client_identity();
    return out;
}

wire::CliAssets cli_assets_to_proto(const CliAssets& assets) {
    wire::CliAssets out;
    if (assets.config_file_path) out.set_config_file_path(lossy_path_text(*assets.config_file_path));
    if (assets.config_dir) out.set_config_dir(lossy_path_text(*assets.config_dir));
    out.set_should_ignore_config(assets.should_ignore_config);
    if (assets.configuration_options) *out.mutable_configuration_options() = options_to_proto(*assets.configuration_options);
    if (assets.layout) *out.mutable_layout() = layout_info_to_proto(*assets.layout);
    auto* size = out.mutable_terminal_window_size();
    size->set_cols(static_cast<std::uint32_t>(assets.terminal_window_size.cols));
    size->set_rows(static_cast<std::uint32_t>(assets.terminal_window_size.rows));
    if (assets.data_dir) out.set_data_dir(lossy_path_text(*assets.data_dir));
    out.set_is_debug(assets.is_debug);
    if (assets.max_panes) out.set_max_panes(static_cast<std::uint32_t>(*assets.max_panes));
    out.set_force_run_layout_commands(assets.force_run_layout_commands);
    if (assets.cwd) out.set_cwd(lossy_path_text(*assets.cwd));
    out.set_is_resurrection(assets.is_resurrection);
    if (assets.client_identity) out.set_client_identity(*assets.client_identity);
    return out;
}

}  // namespace korrin::contract
