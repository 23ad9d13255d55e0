#include "input/action_cli_layout.hpp"

#include "data/layout_info.hpp"
#include "input/layout_lookup.hpp"
#include "input/utf8_check.hpp"
#include "kdl/kdl_layout_parser.hpp"

namespace korrin::cli_layout {

namespace fs = std::filesystem;

std::optional<fs::path> layout_folder(const std::optional<fs::path>& given, const std::optional<Config>& config) {
    if (given) return given;
    if (config && config->options.layout_dir) return config->options.layout_dir;
    if (auto dir = find_default_config_dir()) return *dir / "layouts";
    return std::nullopt;
}

std::string layout_error_text(const ConfigError& error, const std::string& source_name, const std::string& text,
                              ErrorForm form) {
    if (const auto* syntax = std::get_if<KdlSyntaxError>(&error.kind)) {
        if (form == ErrorForm::OverrideLayout) return "Failed to deserialize KDL layout: " + syntax->message;
        hy::kdl::ReadError read;
        read.kind = syntax->missing_terminator ? hy::kdl::ErrorKind::MissingNodeTerminator : hy::kdl::ErrorKind::Syntax;
        read.message = syntax->message;
        read.span = hy::kdl::Span{syntax->offset, syntax->len};
        read.help = syntax->help;
        return render_config_error(kdl_layout_error(read, source_name, text));
    }
    if (error.kdl_error() != nullptr) {
        ConfigError positioned = error;
        return render_config_error(std::move(positioned).with_source(source_name, text));
    }
    return error.message();
}

// Which of a layout's new tabs takes the focus: none with `--no-focus`;
// otherwise a tab's own setting holds, and when no tab asks for the focus the
// first tab that says nothing takes it.
std::vector<bool> new_tab_focus(const std::vector<TabEntry>& tabs, bool no_focus) {
    std::vector<bool> out(tabs.size(), false);
    if (no_focus) return out;
    bool any_focused = false;
    for (const auto& tab : tabs) any_focused = any_focused || tab.tiled.focus.value_or(false);
    bool given = any_focused;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].tiled.focus) {
            out[i] = *tabs[i].tiled.focus;
        } else if (!given) {
            out[i] = true;
            given = true;
        }
    }
    return out;
}

bool is_layout_url(const fs::path& layout) {
    const std::string& text = layout.native();
    return is_valid_utf8(text) && (text.starts_with("http://") || text.starts_with("https://"));
}

Result<Layout, std::string> load_layout(const LayoutRequest& request) {
    LayoutText source;
    bool from_url = false;
    if (request.layout_string) {
        source = LayoutText{"layout-string", *request.layout_string, std::nullopt};
    } else if (request.layout && is_layout_url(*request.layout)) {
        auto text = Layout::stringified_from_url(request.layout->native());
        if (!text) return Err(request.url_failure + text.error().message());
        source = LayoutText{request.layout->native(), std::move(text.value()), std::nullopt};
        from_url = true;
    } else {
        auto text = Layout::stringified_from_path_or_default(request.layout, request.folder);
        if (!text) return Err("Failed to load layout: " + text.error().message());
        source = std::move(text.value());
    }
    auto layout = Layout::from_kdl(source.text, source.source_name, source.swap, request.cwd);
    if (!layout) return Err(layout_error_text(layout.error(), source.source_name, source.text, request.form));
    if (from_url) layout.value().start_every_command_suspended();
    return std::move(layout.value());
}

}  // namespace korrin::cli_layout
