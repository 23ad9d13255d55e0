// Stand-ins for the few shared data types that the layout model needs from
// neighbouring parts of this library (result values, pane geometry, the run
// command payload, the configuration error). They live in their own namespace
// so that they never clash with the shared definitions; once those are in
// place the layout code switches to them and this file goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korrin::prereq {

template <class E>
struct Failure {
    E error;
};

template <class E>
Failure<std::decay_t<E>> Err(E&& e) {
    return Failure<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
    template <class F>
        requires std::is_convertible_v<F, E>
    Result(Failure<F> f) : v_(std::in_place_index<1>, E(std::move(f.error))) {}  // NOLINT

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }

private:
    std::variant<T, E> v_;
};

struct Constraint {
    enum class Kind : std::uint8_t { Fixed, Percent };
    Kind kind = Kind::Fixed;
    std::size_t fixed = 0;
    double percent = 0.0;

    static Constraint Fixed(std::size_t n) { return {Kind::Fixed, n, 0.0}; }
    static Constraint Percent(double p) { return {Kind::Percent, 0, p}; }
    bool is_fixed() const { return kind == Kind::Fixed; }
    bool is_percent() const { return kind == Kind::Percent; }
    friend bool operator==(const Constraint& a, const Constraint& b) {
        return a.kind == b.kind && (a.kind == Kind::Fixed ? a.fixed == b.fixed : a.percent == b.percent);
    }
};

struct Dimension {
    Constraint constraint;
    std::size_t inner = 0;
    static Dimension fixed(std::size_t n) { return {Constraint::Fixed(n), n}; }
    static Dimension percent(double p) { return {Constraint::Percent(p), 1}; }
    friend bool operator==(const Dimension&, const Dimension&) = default;
};

struct PaneGeom {
    std::size_t x = 0;
    std::size_t y = 0;
    Dimension rows;
    Dimension cols;
    std::optional<std::size_t> stacked;
    bool is_pinned = false;
    std::optional<std::size_t> logical_position;
    friend bool operator==(const PaneGeom&, const PaneGeom&) = default;
};

// A whole percentage from 0 to 100, or a cell count.
struct PercentOrFixed {
    enum class Kind : std::uint8_t { Percent, Fixed };
    Kind kind = Kind::Fixed;
    std::size_t value = 0;

    static PercentOrFixed Percent(std::size_t p) { return {Kind::Percent, p}; }
    static PercentOrFixed Fixed(std::size_t n) { return {Kind::Fixed, n}; }
    // "50%" or "30"; fails with the standard integer texts or
    // "Percent must be between 0 and 100".
    static Result<PercentOrFixed, std::string> from_str(std::string_view text);
    friend bool operator==(const PercentOrFixed&, const PercentOrFixed&) = default;
};

struct OriginatingPlugin {
    std::uint32_t plugin_id = 0;
    std::uint16_t client_id = 0;
    std::map<std::string, std::string> context;
    friend bool operator==(const OriginatingPlugin&, const OriginatingPlugin&) = default;
};

// Paths equal component by component: repeated and trailing separators and
// "." components make no difference.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
bool same_path(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b);

struct RunCommand {
    std::filesystem::path command;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> cwd;
    bool hold_on_close = false;
    bool hold_on_start = false;
    std::optional<OriginatingPlugin> originating_plugin;
    bool use_terminal_title = false;

    friend bool operator==(const RunCommand& a, const RunCommand& b) {
        return same_path(a.command, b.command) && a.args == b.args && same_path(a.cwd, b.cwd) &&
               a.hold_on_close == b.hold_on_close && a.hold_on_start == b.hold_on_start &&
               a.originating_plugin == b.originating_plugin && a.use_terminal_title == b.use_terminal_title;
    }
};

// The errors of layout lookup and parsing.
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
    friend bool operator==(const KdlError&, const KdlError&) = default;
};

struct IoPathError {
    std::string error;
    std::string path;
    friend bool operator==(const IoPathError&, const IoPathError&) = default;
};

struct ConfigError {
    struct FromUtf8 {
        std::string text;
        friend bool operator==(const FromUtf8&, const FromUtf8&) = default;
    };
    struct Download {
        std::string text;
        friend bool operator==(const Download&, const Download&) = default;
    };
    using Kind = std::variant<KdlError, IoPathError, FromUtf8, Download>;
    Kind kind;

    // "IoError: {}, File: {}", the download message, or the KDL message.
    std::string message() const;
    const KdlError* kdl_error() const { return std::get_if<KdlError>(&kind); }
    friend bool operator==(const ConfigError&, const ConfigError&) = default;
};

struct PluginsConfigError {
    enum class Kind { DuplicatePlugins, InvalidUrl, InvalidUrlScheme, InvalidPluginLocation };
    Kind kind = Kind::InvalidUrl;
    // The tag, the URL parser's error kind, the URL or the path.
    std::string payload;

    std::string display() const;
    friend bool operator==(const PluginsConfigError&, const PluginsConfigError&) = default;
};

// Log records of the layout code; the process installs the sink.
enum class LogLevel { Warn, Error };
using LogSink = void (*)(LogLevel level, const std::string& target, const std::string& message);
void set_log_sink(LogSink sink);
void log_at(LogLevel level, const std::string& target, const std::string& message);

// The multiplexer's configuration folder, when one exists. The program
// installs the finder; without one there is none.
using ConfigDirFinder = std::optional<std::filesystem::path> (*)();
void set_config_dir_finder(ConfigDirFinder finder);
std::optional<std::filesystem::path> find_default_config_dir();

// Fetches a URL's body, blocking; the program installs the downloader.
using Downloader = Result<std::string, std::string> (*)(const std::string& url);
void set_downloader(Downloader downloader);
Result<std::string, std::string> download_without_cache_blocking(const std::string& url);

// What is known of a layout file beside its text; filled elsewhere.
struct LayoutMetadata {
    static LayoutMetadata from(const std::filesystem::path&) { return {}; }
    friend bool operator==(const LayoutMetadata&, const LayoutMetadata&) = default;
};

// A layout as it is offered and asked for.
struct LayoutInfo {
    struct BuiltIn {
        std::string name;
        friend bool operator==(const BuiltIn&, const BuiltIn&) = default;
    };
    struct File {
        std::string path;
        LayoutMetadata metadata;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Url {
        std::string url;
        friend bool operator==(const Url&, const Url&) = default;
    };
    struct Stringified {
        std::string text;
        friend bool operator==(const Stringified&, const Stringified&) = default;
    };
    std::variant<BuiltIn, File, Url, Stringified> value;
    friend bool operator==(const LayoutInfo&, const LayoutInfo&) = default;
};

struct LayoutParsingError {
    struct Kdl {
        KdlError error;
        std::string file_name;
        std::string source_code;
        friend bool operator==(const Kdl&, const Kdl&) = default;
    };
    struct SyntaxError {
        friend bool operator==(const SyntaxError&, const SyntaxError&) = default;
    };
    std::variant<Kdl, SyntaxError> value;
    friend bool operator==(const LayoutParsingError&, const LayoutParsingError&) = default;
};

struct LayoutWithError {
    std::string layout_name;
    LayoutParsingError error;
    friend bool operator==(const LayoutWithError&, const LayoutWithError&) = default;
};

// Whether a command runs the host-home view: the program is "hoc" or
// "hy-o" and some "--view" is directly followed by a host-home route.
bool is_host_home_command(const std::filesystem::path& command, const std::vector<std::string>& args);

}  // namespace korrin::prereq
