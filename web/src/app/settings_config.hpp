#pragma once
// The product configuration file config.toml as the settings page reads it
// (a line reader that returns values as text) and as its save rewrites it
// (only the lines of the keys the form owns, checked as TOML before and
// after, replaced durably).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <platform/environment.hpp>

namespace hy::web::app::settings_config {

namespace fs = std::filesystem;

fs::path product_config_path(const platform::EnvLookup& env);

// A value, or the sentence that refuses it.
struct Checked {
    std::string value;
    std::optional<std::string> error;
    static Checked refused(std::string why) { return {{}, std::move(why)}; }
};

// The file's text (empty when there is none), or an error sentence. A link
// is followed to the file it names.
Checked read_config_text(const fs::path& path);

std::vector<std::string> split_lines(std::string_view text);
std::string strip_unquoted_comment(std::string_view line);
std::optional<std::string> header_of(std::string_view line);
std::optional<std::string> assignment_key(std::string_view line);
std::string decode_toml_value(std::string_view raw);
std::string unescape_basic(std::string_view inner);
std::optional<std::string> table_value(std::string_view text, std::string_view table, std::string_view key);

struct SettingsWrite {
    std::string hy_loom_url;
    std::string slack_console_url;
    std::string agents;
    std::string permissions;
    std::string runtime;
    std::string isolation;
    std::string git_identity;
    std::string git_remote;
};

Checked optional_token(std::string_view label, std::string_view value);
std::optional<std::string> identity_rejected(std::string_view identity);
std::optional<std::string> tool_url_rejected(std::string_view url);
std::optional<std::string> remote_rejected(std::string_view remote);
std::string toml_basic_string(std::string_view text);
std::string toml_string_array(const std::vector<std::string>& items);
std::string upsert(std::string_view text, std::string_view table, std::string_view key, std::string_view value);
std::string upsert_tool(std::string_view text, std::string_view table, std::string_view url);

// The whole save: nothing on success, else the refusal sentence.
std::optional<std::string> save_settings(const fs::path& path, const SettingsWrite& form);

}  // namespace hy::web::app::settings_config
