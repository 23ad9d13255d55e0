// The one error type of every configuration and layout reader, with its
// positioned kind that points into the document being read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "result.hpp"

namespace korrin {

inline constexpr const char* CONFIG_GUIDE_URL = "https://halcyra.dev/documentation/configuration";
inline constexpr const char* LAYOUT_GUIDE_URL = "https://halcyra.dev/documentation/layouts";

struct NamedSource {
    std::string name;
    std::string text;
    friend bool operator==(const NamedSource&, const NamedSource&) = default;
};

struct KdlError {
    std::string error_message;
    std::optional<NamedSource> src;
    std::optional<std::size_t> offset;
    std::optional<std::size_t> len;
    std::optional<std::string> help_message;

    // The fixed headline of the report.
    std::string display() const { return "Failed to parse hy-loom configuration"; }
    std::string help() const;
    bool has_label() const { return offset.has_value() && len.has_value(); }
    std::string debug() const;
    friend bool operator==(const KdlError&, const KdlError&) = default;
};

// The KDL reader's own syntax error, carried unchanged.
struct KdlSyntaxError {
    std::string message;
    std::size_t offset = 0;
    std::size_t len = 0;
    std::optional<std::string> help;
    bool missing_terminator = false;
    friend bool operator==(const KdlSyntaxError&, const KdlSyntaxError&) = default;
};

struct PluginsConfigError {
    enum class Kind { DuplicatePlugins, InvalidUrl, InvalidUrlScheme, InvalidPluginLocation };
    Kind kind = Kind::InvalidUrl;
    // The tag, the parser's error kind (debug form), the URL or the path.
    std::string payload;

    std::string display() const;
    friend bool operator==(const PluginsConfigError&, const PluginsConfigError&) = default;
};

struct ConversionError {
    // The only kind: an unknown input mode, carrying the rejected text.
    std::string unknown_input_mode;
    std::string display() const { return unknown_input_mode; }
    friend bool operator==(const ConversionError&, const ConversionError&) = default;
};

struct IoPathError {
    std::string error;  // the operating-system error's text
    std::string path;
    friend bool operator==(const IoPathError&, const IoPathError&) = default;
};

class ConfigError : public TypedError {
public:
    struct Std {
        std::string text;
        friend bool operator==(const Std&, const Std&) = default;
    };
    struct FromUtf8 {
        std::string text;
        friend bool operator==(const FromUtf8&, const FromUtf8&) = default;
    };
    struct Download {
        std::string text;
        friend bool operator==(const Download&, const Download&) = default;
    };
    struct Async {
        friend bool operator==(const Async&, const Async&) = default;
    };
    using Kind = std::variant<KdlSyntaxError, KdlError, Std, IoPathError, FromUtf8, PluginsConfigError,
                              ConversionError, Download, Async>;

    ConfigError() : kind(Std{}) {}
    ConfigError(Kind k) : kind(std::move(k)) {}

    static ConfigError new_kdl_error(std::string message, std::size_t offset, std::size_t len);
    static ConfigError new_layout_kdl_error(std::string message, std::size_t offset, std::size_t len);
    static ConfigError std_error(std::string text) { return ConfigError(Std{std::move(text)}); }

    std::string message() const override;
    std::string debug() const override;
    std::optional<std::string> help() const override;

    const KdlError* kdl_error() const { return std::get_if<KdlError>(&kind); }
    KdlError* kdl_error() { return std::get_if<KdlError>(&kind); }
    // Attaches the document a positioned error points into, when it has none.
    ConfigError with_source(const std::string& name, const std::string& text) &&;

    friend bool operator==(const ConfigError& a, const ConfigError& b) { return a.kind == b.kind; }

    Kind kind;
};

template <class T>
using ConfigResult = Result<T, ConfigError>;

// The annotated report of a configuration error: headline, the source excerpt
// with the marked span and its label, then the help line.
std::string render_config_error(const ConfigError& e, bool colour = false);

}  // namespace korrin
