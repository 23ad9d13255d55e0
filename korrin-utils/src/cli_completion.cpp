// Completion scripts for five shells, generated from the declared command
// line: every command path with its subcommands and options.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>

#include "cli_setup.hpp"
#include "cli_table.hpp"

namespace korrin::cli {

namespace {

struct Node {
    std::vector<std::string> path;  // command names below the root
    std::string help;
    std::vector<std::string> words;  // subcommand names (with aliases) and option names
    std::vector<std::pair<std::string, std::string>> subcommands;  // name (or alias), target key
};

std::string key_of(const std::vector<std::string>& path) {
    std::string key = "hy__loom";
    for (const auto& p : path) {
        key += "__";
        for (char c : p) key += c == '-' ? '_' : c;
    }
    return key;
}

void collect(const CLI::App& app, std::vector<std::string> path, std::vector<Node>& out) {
    Node node;
    node.path = path;
    node.help = app.get_description();
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* a) { return !a->get_group().empty(); })) {
        auto sub_path = path;
        sub_path.push_back(sub->get_name());
        node.words.push_back(sub->get_name());
        node.subcommands.emplace_back(sub->get_name(), key_of(sub_path));
        for (const auto& alias : sub->get_aliases()) {
            node.words.push_back(alias);
            node.subcommands.emplace_back(alias, key_of(sub_path));
        }
    }
    for (const CLI::Option* opt : app.get_options([](const CLI::Option* o) { return !o->get_group().empty(); })) {
        for (const auto& l : opt->get_lnames()) node.words.push_back("--" + l);
        for (const auto& s : opt->get_snames()) node.words.push_back("-" + s);
    }
    out.push_back(node);
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* a) { return !a->get_group().empty(); })) {
        auto sub_path = path;
        sub_path.push_back(sub->get_name());
        collect(*sub, sub_path, out);
    }
}

std::vector<Node> nodes() {
    std::vector<Node> out;
    with_command_tree([&](const CLI::App& root) { collect(root, {}, out); });
    return out;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Single quotes for a shell word; the texts hold none of their own but a
// help text may.
std::string single_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One line per step from a command to a subcommand, made by `line` from the
// command's key, the word and the subcommand's key.
template <class F>
std::string transitions(const std::vector<Node>& all, F line) {
    std::string out;
    for (const auto& n : all) {
        for (const auto& [word, target] : n.subcommands) out += line(key_of(n.path), word, target);
    }
    return out;
}

std::string bash_script(const std::vector<Node>& all) {
    std::string s;
    s += "_hy_loom() {\n";
    s += "    local i cur cmd opts\n";
    s += "    COMPREPLY=()\n";
    s += "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
    s += "    cmd=\"hy__loom\"\n";
    s += "    for i in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n";
    s += "        case \"${cmd},${i}\" in\n";
    s += transitions(all, [](const std::string& from, const std::string& word, const std::string& to) {
        return "            \"" + from + "," + word + "\") cmd=\"" + to + "\" ;;\n";
    });
    s += "            *) ;;\n";
    s += "        esac\n";
    s += "    done\n";
    s += "    case \"${cmd}\" in\n";
    for (const auto& n : all) {
        s += "        " + key_of(n.path) + ") opts=\"" + joined(n.words) + "\" ;;\n";
    }
    s += "        *) opts=\"\" ;;\n";
    s += "    esac\n";
    s += "    COMPREPLY=( $(compgen -W \"${opts}\" -- \"${cur}\") )\n";
    s += "    return 0\n";
    s += "}\n\n";
    s += "complete -F _hy_loom -o bashdefault -o default hy-loom\n";
    return s;
}

std::string zsh_script(const std::vector<Node>& all) {
    std::string s = "#compdef hy-loom\n\n_hy_loom() {\n    local cmd=\"hy__loom\" w\n    local -a opts\n";
    s += "    for w in ${words[2,CURRENT-1]}; do\n        case \"${cmd},${w}\" in\n";
    s += transitions(all, [](const std::string& from, const std::string& word, const std::string& to) {
        return "            \"" + from + "," + word + "\") cmd=\"" + to + "\" ;;\n";
    });
    s += "        esac\n    done\n    case \"${cmd}\" in\n";
    for (const auto& n : all) s += "        " + key_of(n.path) + ") opts=(" + joined(n.words) + ") ;;\n";
    s += "    esac\n    compadd -- $opts\n}\n\n";
    s += "if [ \"$funcstack[1]\" = \"_hy_loom\" ]; then\n    _hy_loom \"$@\"\nelse\n    compdef _hy_loom hy-loom\nfi\n";
    return s;
}

std::string fish_script(const std::vector<Node>& all) {
    std::string s;
    for (const auto& n : all) {
        std::string cond = n.path.empty() ? "__fish_use_subcommand"
                                          : "__fish_seen_subcommand_from " + n.path.back();
        for (const auto& [word, target] : n.subcommands) {
            (void)target;
            s += "complete -c hy-loom -n \"" + cond + "\" -f -a \"" + word + "\"\n";
        }
        for (const auto& w : n.words) {
            if (w.rfind("--", 0) == 0) {
                s += "complete -c hy-loom -n \"" + cond + "\" -l " + w.substr(2) + "\n";
            } else if (w.size() == 2 && w[0] == '-') {
                s += "complete -c hy-loom -n \"" + cond + "\" -s " + w.substr(1) + "\n";
            }
        }
    }
    return s;
}

std::string elvish_script(const std::vector<Node>& all) {
    std::string s = "use builtin;\nuse str;\n\nset edit:completion:arg-completer[hy-loom] = {|@words|\n";
    s += "    var command = 'hy__loom'\n";
    s += "    var targets = [\n";
    s += transitions(all, [](const std::string& from, const std::string& word, const std::string& to) {
        return "        &" + single_quoted(from + "," + word) + "=" + single_quoted(to) + "\n";
    });
    s += "    ]\n";
    s += "    for word $words[1..-1] {\n";
    s += "        var k = $command','$word\n";
    s += "        if (has-key $targets $k) { set command = $targets[$k] }\n";
    s += "    }\n";
    s += "    var completions = [\n";
    for (const auto& n : all) {
        s += "        &" + single_quoted(key_of(n.path)) + "=[";
        for (const auto& w : n.words) s += " " + single_quoted(w);
        s += " ]\n";
    }
    s += "    ]\n";
    s += "    if (has-key $completions $command) { put $@completions[$command] }\n";
    s += "}\n";
    return s;
}

std::string powershell_script(const std::vector<Node>& all) {
    std::string s = "using namespace System.Management.Automation\n\n";
    s += "Register-ArgumentCompleter -Native -CommandName 'hy-loom' -ScriptBlock {\n";
    s += "    param($wordToComplete, $commandAst, $cursorPosition)\n";
    s += "    $command = 'hy__loom'\n";
    s += "    $targets = @{\n";
    s += transitions(all, [](const std::string& from, const std::string& word, const std::string& to) {
        return "        " + single_quoted(from + "," + word) + " = " + single_quoted(to) + "\n";
    });
    s += "    }\n";
    s += "    foreach ($element in $commandAst.CommandElements | Select-Object -Skip 1) {\n";
    s += "        $key = $command + ',' + $element.ToString()\n";
    s += "        if ($targets.ContainsKey($key)) { $command = $targets[$key] }\n";
    s += "    }\n";
    s += "    $completions = @{\n";
    for (const auto& n : all) {
        s += "        " + single_quoted(key_of(n.path)) + " = @(";
        bool first = true;
        for (const auto& w : n.words) {
            s += (first ? "" : ", ") + single_quoted(w);
            first = false;
        }
        s += ")\n";
    }
    s += "    }\n";
    s += "    $completions[$command] | Where-Object { $_ -like \"$wordToComplete*\" } | ForEach-Object {\n";
    s += "        [CompletionResult]::new($_, $_, [CompletionResultType]::ParameterValue, $_)\n";
    s += "    }\n";
    s += "}\n";
    return s;
}

}  // namespace

std::optional<std::string> completion_script(std::string_view shell) {
    std::string lower(shell);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto all = nodes();
    if (lower == "bash") return bash_script(all);
    if (lower == "zsh") return zsh_script(all);
    if (lower == "fish") return fish_script(all);
    if (lower == "elvish") return elvish_script(all);
    if (lower == "powershell") return powershell_script(all);
    return std::nullopt;
}

}  // namespace korrin::cli
