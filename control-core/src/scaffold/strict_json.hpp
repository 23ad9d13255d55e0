#pragma once
// Strict reading of the plan store's JSON files: one value, only white space
// after it, records with required fields checked in order, repeated keys of
// a record refused, and a record also accepted as an array of its values in
// field order.

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hy::control::scaffold {

struct StrictDocument {
    nlohmann::json value;
    // (JSON pointer of an object, key) for every key given twice.
    std::set<std::pair<std::string, std::string>> repeated_keys;
};

// One reference token of a JSON pointer ("~" and "/" escaped).
std::string escape_pointer_token(const std::string& token);

// Parses `text`; on failure returns nullopt and sets `error`.
std::optional<StrictDocument> parse_strict(const std::string& text, std::string& error);

// Reads one record at `pointer` field by field. The first problem is kept in
// `error()` and later reads return null.
class RecordReader {
public:
    RecordReader(const StrictDocument& doc, const nlohmann::json& value, std::string pointer,
                 std::vector<std::string> fields, std::string record_name);

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // The value of a required field, or null (with the error set).
    const nlohmann::json* required(const std::string& name);
    // The value of an optional field; null when absent.
    const nlohmann::json* optional(const std::string& name);
    std::string pointer_of(const std::string& name) const;

    std::optional<std::string> string(const std::string& name);
    std::optional<bool> boolean(const std::string& name);

    void fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
    }

private:
    const nlohmann::json* lookup(const std::string& name, bool required);

    const StrictDocument& doc_;
    const nlohmann::json& value_;
    std::string pointer_;
    std::vector<std::string> fields_;
    std::string record_name_;
    std::string error_;
};

// "integer `1`", "a string", ... in the reader's type errors.
std::string describe_json_type(const nlohmann::json& value);
std::string invalid_type(const nlohmann::json& value, const std::string& expected);

}  // namespace hy::control::scaffold
