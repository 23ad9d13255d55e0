#include "cli_setup.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "consts.hpp"
#include "data/layout_info.hpp"
#include "input/config.hpp"
#include "input/layout.hpp"
#include "input/utf8_check.hpp"
#include "log.hpp"

namespace korrin::cli {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool known_shell(const std::string& shell) {
    return shell == "bash" || shell == "elvish" || shell == "fish" || shell == "powershell" || shell == "zsh";
}

std::string posix_extras(std::string_view shell) {
    std::string ic = std::string(shell) + " -ic";
    return "function kr () { hy-loom run --name \"$*\" -- " + ic + " \"$*\";}\n"
           "function krf () { hy-loom run --name \"$*\" --floating -- " + ic + " \"$*\";}\n"
           "function kri () { hy-loom run --name \"$*\" --in-place -- " + ic + " \"$*\";}\n"
           "function ke () { hy-loom edit \"$*\";}\n"
           "function kef () { hy-loom edit --floating \"$*\";}\n"
           "function kei () { hy-loom edit --in-place \"$*\";}\n"
           "function kpipe () { \n"
           "  if [ -z \"$1\" ]; then\n"
           "    hy-loom pipe;\n"
           "  else \n"
           "    hy-loom pipe -p $1;\n"
           "  fi\n"
           "}\n";
}

std::string fish_extras() {
    std::string s =
        "function __fish_complete_sessions\n"
        "    hy-loom list-sessions --short --no-formatting 2>/dev/null\n"
        "end\n";
    for (const char* cmd : {"attach", "a", "kill-session", "k"}) {
        s += std::string("complete -c hy-loom -n \"__fish_seen_subcommand_from ") + cmd +
             "\" -f -a \"(__fish_complete_sessions)\" -d \"Session\"\n";
    }
    s += "complete -c hy-loom -n \"__fish_seen_subcommand_from setup\" -l \"generate-completion\" -x -a \"bash elvish "
         "fish zsh powershell\" -d \"Shell\"\n";
    const std::pair<const char*, const char*> functions[] = {
        {"kr", "command hy-loom run --name \"$argv\" -- fish -c \"$argv\""},
        {"krf", "command hy-loom run --name \"$argv\" --floating -- fish -c \"$argv\""},
        {"kri", "command hy-loom run --name \"$argv\" --in-place -- fish -c \"$argv\""},
        {"ke", "command hy-loom edit $argv"},
        {"kef", "command hy-loom edit --floating $argv"},
        {"kei", "command hy-loom edit --in-place $argv"},
    };
    for (const auto& [name, body] : functions) s += std::string("function ") + name + "\n  " + body + "\nend\n";
    s += "\n"
         "# the kpipe alias and its completions\n"
         "function __fish_complete_aliases\n"
         "  hy-loom list-aliases 2>/dev/null\n"
         "end\n"
         "function kpipe\n"
         "  if count $argv > /dev/null\n"
         "    command hy-loom pipe -p $argv\n"
         "  else\n"
         "    command hy-loom pipe\n"
         "  end\n"
         "end\n"
         "complete -c kpipe -f -a \"(__fish_complete_aliases)\" -d \"Kpipes\"\n";
    return s;
}

const char* POSIX_AUTO_START =
    "if [[ -z \"${HY_LOOM:-$KORRIN}\" ]]; then\n"
    "    if [[ \"${HY_LOOM_AUTO_ATTACH:-$KORRIN_AUTO_ATTACH}\" == \"true\" ]]; then\n"
    "        hy-loom attach -c\n"
    "    else\n"
    "        hy-loom\n"
    "    fi\n"
    "\n"
    "    if [[ \"${HY_LOOM_AUTO_EXIT:-$KORRIN_AUTO_EXIT}\" == \"true\" ]]; then\n"
    "        exit\n"
    "    fi\n"
    "fi\n";

const char* FISH_AUTO_START =
    "# The following snippet is meant to be used like this in your fish config:\n"
    "#\n"
    "# if status is-interactive\n"
    "#     # Configure auto-attach/exit to your likings (default is off).\n"
    "#     # set HY_LOOM_AUTO_ATTACH true\n"
    "#     # set HY_LOOM_AUTO_EXIT true\n"
    "#     eval (hy-loom setup --generate-auto-start fish | string collect)\n"
    "# end\n"
    "if not set -q HY_LOOM; and not set -q KORRIN\n"
    "    if test \"$HY_LOOM_AUTO_ATTACH\" = \"true\"; or test \"$KORRIN_AUTO_ATTACH\" = \"true\"\n"
    "        hy-loom attach -c\n"
    "    else\n"
    "        hy-loom\n"
    "    end\n"
    "\n"
    "    if test \"$HY_LOOM_AUTO_EXIT\" = \"true\"; or test \"$KORRIN_AUTO_EXIT\" = \"true\"\n"
    "        kill $fish_pid\n"
    "    end\n"
    "end\n";

SetupOutcome dump_layout(std::string name) {
    if (name == "disable-status") name = "disable-status-bar";
    if (auto builtin = Layout::stringified_from_default_assets(name)) return {builtin->text, "", 0};
    log_at(LogLevel::Info, "korrin_utils::setup", "Dump " + name + " layout");
    if (!name.ends_with(".kdl")) name += ".kdl";
    auto dir = find_default_config_dir();
    // Only a plain name inside the layouts folder: the name comes from the
    // command line and must not walk out of it.
    const bool plain = name.find('/') == std::string::npos && name != ".." && name.rfind("..", 0) != 0;
    std::error_code ec;
    if (!dir || !plain || !std::filesystem::is_regular_file(*dir / "layouts" / name, ec)) {
        log_at(LogLevel::Error, "korrin_utils::setup", "No layout named " + name + " found");
        return {};
    }
    std::ifstream in(*dir / "layouts" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) return {"", "Error: cannot read " + (*dir / "layouts" / name).string() + "\n", 1};
    if (!is_valid_utf8(text.str())) return {"", "Error: stream did not contain valid UTF-8\n", 1};
    return {text.str(), "", 0};
}

SetupOutcome dump_swap_layout(const std::string& name) {
    if (name == "ruvazur" || name == "default" || name == "compact" || name == "classic") {
        auto builtin = Layout::stringified_from_default_assets(name);
        if (builtin && builtin->swap) return {builtin->swap->second, "", 0};
    }
    return {"", "Error: Swap Layout not found for: " + name + "\n", 1};
}

}  // namespace

SetupOutcome generate_completion(std::string_view shell) {
    const std::string l = lower(shell);
    if (!known_shell(l)) return {"", "Unsupported shell: " + std::string(shell) + "\n", 1};
    SetupOutcome o{*completion_script(l), "", 0};
    if (l == "bash" || l == "zsh") o.out += posix_extras(l);
    if (l == "fish") o.out += fish_extras();
    return o;
}

SetupOutcome generate_auto_start(std::string_view shell) {
    const std::string l = lower(shell);
    if (!known_shell(l)) return {"", "Unsupported shell: " + std::string(shell) + "\n", 1};
    if (l == "bash" || l == "zsh") return {POSIX_AUTO_START, "", 0};
    if (l == "fish") return {FISH_AUTO_START, "", 0};
    return {};
}

std::optional<SetupOutcome> setup_before_loading(const SetupCli& setup) {
    if (setup.clean) return std::nullopt;
    if (setup.dump_config) return SetupOutcome{std::string(default_config_text()), "", 0};
    if (setup.generate_completion) return generate_completion(*setup.generate_completion);
    if (setup.generate_auto_start) return generate_auto_start(*setup.generate_auto_start);
    if (setup.dump_layout) return dump_layout(*setup.dump_layout);
    if (setup.dump_swap_layout) return dump_swap_layout(*setup.dump_swap_layout);
    if (setup.install_halcyra_layouts) {
        return SetupOutcome{"", "halcyra layout install failed: not available in this build\n", 1};
    }
    return std::nullopt;
}

SetupOutcome setup_check(const CliArgs& args) {
    std::string s = "[Version]: " + std::string(VERSION) + "\n";
    s += "[INSTALL FRESHNESS]: this binary carries no commit provenance \xE2\x80\x94 cannot compare against a checkout\n";
    std::optional<std::filesystem::path> dir = args.config_dir ? args.config_dir : find_default_config_dir();
    if (dir) {
        s += "[CONFIG DIR]: \"" + dir->string() + "\"\n";
    } else {
        s += "[CONFIG DIR]: Not Found\n";
    }
    std::optional<std::filesystem::path> file = args.config;
    if (!file && dir) file = *dir / "config.kdl";
    if (file) {
        s += "[LOOKING FOR CONFIG FILE FROM]: \"" + file->string() + "\"\n";
        auto read = Config::from_path(*file);
        if (read) {
            s += "[CONFIG FILE]: Well defined.\n";
        } else {
            s += "[CONFIG ERROR]: " + read.error().message() + ". \n By default, hy-loom loads default configuration\n";
        }
    } else {
        s += "[CONFIG FILE]: Not Found\n By default hy-loom looks for a file called [config.kdl] in the configuration "
             "directory\n";
    }
    s += "[CACHE DIR]: " + korrin_cache_dir().string() + "\n";
    return {s, "", 0};
}

}  // namespace korrin::cli
