// The JSON form of the layout model, as template adoptions carry it. One form,
// produced two ways and read one way: the compact writer puts it straight into
// bytes, the value builder holds the identical document as a tree of JSON
// values (for comparing two documents), and the reader turns text back into
// the layout types.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/layout.hpp"
#include "input/layout_json_doc.hpp"
#include "result.hpp"

namespace korrin::layout_json {

inline constexpr const char* INVALID_PATH_MESSAGE = "path contains invalid UTF-8 characters";
// Text fields hold UTF-8; a text that is not cannot be written as a JSON
// string that any reader would take back.
inline constexpr const char* INVALID_TEXT_MESSAGE = "text contains invalid UTF-8 characters";
inline constexpr const char* KEY_NOT_STRING_MESSAGE = "key must be a string";

// Compact JSON into one growing byte buffer: no whitespace between tokens;
// quote, backslash and control characters escaped, everything else as is.
class ByteSink {
public:
    explicit ByteSink(std::size_t initial_room = 128) { out_.reserve(initial_room); }

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void string(std::string_view text);
    void number(std::uint64_t n);
    void boolean(bool b);
    void null();

    std::string take() { return std::move(out_); }

private:
    void before_value();

    std::string out_;
    std::vector<bool> has_element_;
    bool after_key_ = false;
};

// The same token stream built into a JSON value tree.
class ValueSink {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void string(std::string_view text);
    void number(std::uint64_t n);
    void boolean(bool b);
    void null();

    nlohmann::json take() { return std::move(root_); }

private:
    struct Frame {
        nlohmann::json value;
        std::string key_in_parent;
    };
    void put(nlohmann::json value);

    std::vector<Frame> frames_;
    std::string key_;
    nlohmann::json root_;
};

// Writes one value in its JSON form into a sink, remembering the first
// failure (a path or text that is not UTF-8, a constraint that cannot be an
// object key). Whatever was written after a failure is to be discarded.
template <class Sink>
class Writer {
public:
    explicit Writer(Sink& sink) : s_(sink) {}

    void layout(const Layout& v);
    void tiled(const TiledPaneLayout& v);
    void floating(const FloatingPaneLayout& v);
    void floating_list(const std::vector<FloatingPaneLayout>& v);
    void constraint(const LayoutConstraint& v);
    void run(const Run& v);
    void run_command(const RunCommand& v);
    void text(std::string_view v);
    void optional_text(const std::optional<std::string>& v);
    void path(const std::filesystem::path& v);

    Sink& sink() { return s_; }
    const std::optional<std::string>& failure() const { return failure_; }

private:
    void fail(const char* message);
    template <class T, class F>
    void or_null(const std::optional<T>& v, F&& write) {
        if (v) {
            write(*v);
        } else {
            s_.null();
        }
    }
    template <class T, class F>
    void array(const std::vector<T>& items, F&& write) {
        s_.begin_array();
        for (const auto& item : items) write(item);
        s_.end_array();
    }
    void count(const std::optional<std::size_t>& v);
    void flag(const std::optional<bool>& v);
    template <class P>
    void optional_path(const std::optional<P>& v) {
        or_null(v, [&](const auto& x) { path(x); });
    }
    void text_map(const std::map<std::string, std::string>& v);
    void tiled_floating_pair(const TiledFloatingPair& v);
    void sized(bool percent, std::uint64_t value);
    void percent_or_fixed(const std::optional<PercentOrFixed>& v);
    void plugin_or_alias(const RunPluginOrAlias& v);
    void run_plugin(const RunPlugin& v);
    void location(const RunPluginLocation& v);
    void alias(const PluginAlias& v);
    void constraint_key(const LayoutConstraint& v);
    template <class T>
    void originating_plugin(const std::optional<T>& v);

    Sink& s_;
    std::optional<std::string> failure_;
};

extern template class Writer<ByteSink>;
extern template class Writer<ValueSink>;

// A fresh sink's document after `write(writer)`, or the writer's first failure.
template <class Sink, class F>
auto write_document(F&& write) -> Result<decltype(std::declval<Sink&>().take()), std::string> {
    Sink sink;
    Writer<Sink> writer(sink);
    write(writer);
    if (writer.failure()) return Err(*writer.failure());
    return sink.take();
}

// The whole `Layout` in its object form.
Result<std::string, std::string> layout_to_string(const Layout& layout);
Result<nlohmann::json, std::string> layout_to_value(const Layout& layout);

// The readers, strict as the form requires: members in any order, a repeated
// member refused, unknown members skipped, absent optionals from a missing
// member or null, numbers range-checked. Errors carry the byte offset where
// reading stopped.
Result<Layout, JsonError> read_layout(const JsonNode& node);
Result<TiledPaneLayout, JsonError> read_tiled(const JsonNode& node);
Result<std::vector<FloatingPaneLayout>, JsonError> read_floating_list(const JsonNode& node);
Result<LayoutConstraint, JsonError> read_constraint(const JsonNode& node);
Result<std::optional<std::string>, JsonError> read_optional_text(const JsonNode& node);

// A whole text in the `Layout` object form; errors end with the position
// suffix.
Result<Layout, std::string> layout_from_string(std::string_view text);

}  // namespace korrin::layout_json
