#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kdl/document.hpp"

namespace hy::kdl {

enum class ErrorKind {
    Syntax,                  // anything the grammar refuses
    MissingNodeTerminator,   // a node goes on where it must end (newline, ';', '}' or end)
    InvalidUtf8,
    TooDeep,                 // children nested deeper than ReadOptions::max_depth
};

struct ReadError {
    ErrorKind kind = ErrorKind::Syntax;
    std::string message;
    Span span;                        // the offending text (length at least 1 unless at the end)
    std::optional<std::string> help;  // how to fix it, when there is an obvious fix

    // "line:column: message" with 1-based line and column (columns count code points).
    std::string describe(std::string_view source) const;
};

struct ReadOptions {
    // Keep the text around each node so that untouched nodes print byte for byte.
    bool keep_format = false;
    // Children blocks nested deeper than this are refused (the reader and the
    // writer recurse once per level).
    std::size_t max_depth = 256;
};

// The outcome of reading: a document or the first error.
class ReadResult {
public:
    ReadResult(Document d) : v_(std::move(d)) {}  // NOLINT
    ReadResult(ReadError e) : v_(std::move(e)) {}  // NOLINT

    bool ok() const { return std::holds_alternative<Document>(v_); }
    explicit operator bool() const { return ok(); }
    Document& value() { return std::get<Document>(v_); }
    const Document& value() const { return std::get<Document>(v_); }
    const ReadError& error() const { return std::get<ReadError>(v_); }
    Document* operator->() { return &value(); }
    Document& operator*() { return value(); }

private:
    std::variant<Document, ReadError> v_;
};

ReadResult read(std::string_view text, const ReadOptions& options = {});

// 1-based line and column of a byte offset (columns count code points).
struct LineColumn {
    std::size_t line = 1;
    std::size_t column = 1;
};
LineColumn line_column(std::string_view source, std::size_t offset);

}  // namespace hy::kdl
