#include "input/config_error.hpp"

#include "report.hpp"

namespace korrin {

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string opt_debug(const std::optional<std::size_t>& v) {
    return v ? "Some(" + std::to_string(*v) + ")" : "None";
}

std::string opt_debug(const std::optional<std::string>& v) { return v ? "Some(" + quoted(*v) + ")" : "None"; }

}  // namespace

std::string KdlError::help() const {
    if (help_message) return *help_message;
    return std::string("For more information, please see our configuration guide: ") + CONFIG_GUIDE_URL;
}

std::string KdlError::debug() const {
    return "KdlError { error_message: " + quoted(error_message) +
           ", src: " + (src ? "Some(" + quoted(src->name) + ")" : std::string("None")) +
           ", offset: " + opt_debug(offset) + ", len: " + opt_debug(len) +
           ", help_message: " + opt_debug(help_message) + " }";
}

std::string PluginsConfigError::display() const {
    switch (kind) {
        case Kind::DuplicatePlugins: return "Duplication in plugin tag names is not allowed: '" + payload + "'";
        case Kind::InvalidUrl: return "Failed to parse url: " + payload;
        case Kind::InvalidUrlScheme:
            return "Only 'file:', 'http(s):', 'hy-loom:' and legacy 'korrin:' url schemes are supported for "
                   "plugin lookup. '" +
                   payload + "' does not match either.";
        case Kind::InvalidPluginLocation: return "Could not find plugin at the path: '" + quoted(payload) + "'";
    }
    return {};
}

ConfigError ConfigError::new_kdl_error(std::string message, std::size_t offset, std::size_t len) {
    KdlError e;
    e.error_message = std::move(message);
    e.offset = offset;
    e.len = len;
    return ConfigError(std::move(e));
}

ConfigError ConfigError::new_layout_kdl_error(std::string message, std::size_t offset, std::size_t len) {
    ConfigError e = new_kdl_error(std::move(message), offset, len);
    e.kdl_error()->help_message =
        std::string("For more information, please see our layout guide: ") + LAYOUT_GUIDE_URL;
    return e;
}

ConfigError ConfigError::with_source(const std::string& name, const std::string& text) && {
    if (auto* k = kdl_error(); k != nullptr && !k->src) k->src = NamedSource{name, text};
    return std::move(*this);
}

std::string ConfigError::message() const {
    struct V {
        std::string operator()(const KdlSyntaxError& e) const { return "Deserialization error: " + e.message; }
        std::string operator()(const KdlError& e) const { return "KdlDeserialization error: " + e.display(); }
        std::string operator()(const Std& e) const { return "Config error: " + e.text; }
        std::string operator()(const IoPathError& e) const { return "IoError: " + e.error + ", File: " + e.path; }
        std::string operator()(const FromUtf8& e) const { return "FromUtf8Error: " + e.text; }
        std::string operator()(const PluginsConfigError& e) const { return "PluginsError: " + e.display(); }
        std::string operator()(const ConversionError& e) const { return e.display(); }
        std::string operator()(const Download& e) const { return e.text; }
        std::string operator()(const Async&) const { return "failed to block on async task"; }
    };
    return std::visit(V{}, kind);
}

std::string ConfigError::debug() const {
    struct V {
        std::string operator()(const KdlSyntaxError& e) const {
            return "KdlDeserializationError(" + quoted(e.message) + ")";
        }
        std::string operator()(const KdlError& e) const { return "KdlError(" + e.debug() + ")"; }
        std::string operator()(const Std& e) const { return "Std(" + quoted(e.text) + ")"; }
        std::string operator()(const IoPathError& e) const {
            return "IoPath(" + quoted(e.error) + ", " + quoted(e.path) + ")";
        }
        std::string operator()(const FromUtf8& e) const { return "FromUtf8(" + quoted(e.text) + ")"; }
        std::string operator()(const PluginsConfigError& e) const { return "PluginsError(" + quoted(e.display()) + ")"; }
        std::string operator()(const ConversionError& e) const {
            return "ConversionError(UnknownInputMode(" + quoted(e.unknown_input_mode) + "))";
        }
        std::string operator()(const Download& e) const { return "DownloadError(" + quoted(e.text) + ")"; }
        std::string operator()(const Async&) const { return "Async"; }
    };
    return std::visit(V{}, kind);
}

std::optional<std::string> ConfigError::help() const {
    if (const auto* k = kdl_error()) return k->help();
    return std::nullopt;
}

std::string render_config_error(const ConfigError& e, bool colour) {
    const KdlError* k = e.kdl_error();
    if (k == nullptr) return e.message() + "\n";
    Diagnostic d;
    d.headline = k->display();
    if (k->src) {
        ReportSnippet s;
        s.source_name = k->src->name;
        s.source_text = k->src->text;
        s.offset = k->offset.value_or(0);
        s.len = k->len.value_or(0);
        if (k->has_label()) {
            s.label = k->error_message;
            d.snippets.push_back(std::move(s));
        }
    } else if (k->has_label()) {
        d.causes.push_back(k->error_message);
    }
    d.help = k->help();
    return render_report(d, colour);
}

}  // namespace korrin
