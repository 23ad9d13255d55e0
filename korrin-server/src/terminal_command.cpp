#include "terminal_command.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "input/utf8_check.hpp"

namespace korrin {

namespace {

std::vector<std::string> split_editor(const std::string& text) {
    std::vector<std::string> raw;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
            if (!cur.empty()) raw.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) raw.push_back(std::move(cur));
    // A piece ending in a backslash is joined to the next one by a space.
    std::vector<std::string> out;
    std::string carry;
    bool carrying = false;
    for (auto& p : raw) {
        std::string piece = carrying ? carry + " " + p : p;
        carrying = false;
        if (!piece.empty() && piece.back() == '\\') {
            piece.pop_back();
            carry = piece;
            carrying = true;
            continue;
        }
        out.push_back(std::move(piece));
    }
    return out;
}

bool ends_with_component(const std::filesystem::path& p, std::initializer_list<const char*> names) {
    const auto last = p.filename().string();
    for (auto* n : names) {
        if (last == n) return true;
    }
    return false;
}

bool names_regular_file(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<PreparedCommand> build_terminal_command(const TerminalAction& action,
                                               const std::optional<std::filesystem::path>& default_editor) {
    if (auto* run = std::get_if<RunCommand>(&action.value)) return PreparedCommand{*run, std::nullopt};
    const auto& open = std::get<OpenFilePayload>(action.value);
    std::filesystem::path file = open.path;
    if (file.is_relative() && open.cwd) file = std::filesystem::path(*open.cwd) / file;

    std::string editor;
    if (default_editor) {
        editor = default_editor->string();
    } else if (const char* e = std::getenv("EDITOR")) {
        editor = e;
    } else if (const char* v = std::getenv("VISUAL")) {
        editor = v;
    } else {
        editor = "vi";
    }
    std::filesystem::path command_path = editor;
    std::vector<std::string> args;
    std::error_code ec;
    if (!std::filesystem::is_directory(editor, ec)) {
        auto pieces = split_editor(editor);
        if (!pieces.empty()) {
            command_path = pieces.front();
            args.assign(pieces.begin() + 1, pieces.end());
        }
    }
    const std::string file_text = file.string();
    if (!is_valid_utf8(file_text)) return Err(Error::msg("Not valid Utf8 Encoding"));

    RunCommand cmd;
    cmd.command = command_path;
    cmd.cwd = open.cwd;
    std::optional<RunCommand> failover;
    if (open.line_number) {
        const std::string n = std::to_string(*open.line_number);
        if (ends_with_component(command_path, {"vim", "nvim", "emacs", "nano", "kak"})) {
            RunCommand fo = cmd;
            fo.args = {file_text};
            failover = std::move(fo);
            args.push_back("+" + n);
            args.push_back(file_text);
        } else if (ends_with_component(command_path, {"hx", "helix"})) {
            args.push_back(file_text + ":" + n);
        } else {
            args.push_back(file_text);
        }
    } else {
        args.push_back(file_text);
    }
    cmd.args = std::move(args);
    return PreparedCommand{std::move(cmd), std::move(failover)};
}

bool command_exists(const RunCommand& command) {
    const std::filesystem::path path = command.command;
    if (!command.cwd) {
        if (names_regular_file(path)) return true;
    } else if (names_regular_file(std::filesystem::path(*command.cwd) / path)) {
        return true;
    }
    const char* env_path = std::getenv("PATH");
    if (!env_path) return false;
    std::string_view rest(env_path);
    for (;;) {
        auto colon = rest.find(':');
        std::filesystem::path dir(std::string(rest.substr(0, colon)));
        if (names_regular_file(dir / path)) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace korrin
