#include "scaffold/geometry.hpp"

#include "platform/child_process.hpp"
#include "platform/outside_tool.hpp"
#include "scaffold/contracts.hpp"
#include "scaffold/text.hpp"

namespace hy::control::scaffold {

namespace fs = std::filesystem;

namespace {

// git is an outside command like any other: its path and time-out come from
// the environment, and a hung git cannot stall the check for ever.
const hy::platform::ToolSpec GIT_TOOL{"git", "HALCYRA_GIT_PATH", "HALCYRA_GIT_TIMEOUT_SECS",
                                      std::chrono::seconds(30)};

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view strip_chars(std::string_view s, std::string_view both, std::string_view end_only = {}) {
    for (;;) {
        bool changed = false;
        if (!s.empty() && both.find(s.front()) != std::string_view::npos) {
            s.remove_prefix(1);
            changed = true;
        }
        if (!s.empty() && (both.find(s.back()) != std::string_view::npos ||
                           end_only.find(s.back()) != std::string_view::npos)) {
            s.remove_suffix(1);
            changed = true;
        }
        if (!changed) return s;
    }
}

std::string_view first_word(std::string_view s) {
    s = trim_start(s);
    size_t end = 0;
    while (end < s.size() && !is_ws(s[end])) ++end;
    return s.substr(0, end);
}

const char* const BASELINE_LABELS[] = {
    "authoring baseline", "original baseline", "reference baseline", "operator_chosen_baseline",
    "orientation head",   "handoff baseline",  "parent_branch",      "baseline_branch",
    "baseline_sha",       "git baseline",      "scaffold baseline"};

// Position right after the first standalone word "baseline", if any.
std::optional<size_t> after_baseline_word(std::string_view lowered) {
    size_t i = 0;
    while (i < lowered.size()) {
        if (!is_word(lowered[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < lowered.size() && is_word(lowered[i])) ++i;
        if (lowered.substr(start, i - start) == "baseline") return i;
    }
    return std::nullopt;
}

void collect_baselines(std::string_view text, std::set<std::string>& baselines) {
    if (auto fm = parse_frontmatter(text)) {
        for (const char* key : {"baseline_sha", "baseline", "parent_branch", "baseline_branch", "git_baseline"})
            if (auto it = fm->find(key); it != fm->end()) collect_git_shas(it->second, baselines);
    }
    for (auto line : split_lines(text)) {
        const std::string lowered = lower_ascii(line);
        bool labelled = false;
        for (const char* label : BASELINE_LABELS) {
            const std::string_view l(label);
            for (size_t pos = lowered.find(l); pos != std::string::npos; pos = lowered.find(l, pos + 1)) {
                labelled = true;
                collect_git_shas(line.substr(pos + l.size()), baselines);
            }
        }
        if (!labelled) {
            if (auto after = after_baseline_word(lowered)) collect_git_shas(line.substr(*after), baselines);
        }
    }
}

bool is_mission(const ScaffoldArtifactDeclaration& d, std::string_view text) {
    if (d.role == ScaffoldArtifactRole::Driver) return true;
    if (equals_ignore_ascii_case(d.id, "mission")) return true;
    std::string_view name = d.path;
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    if (equals_ignore_ascii_case(name, "mission.md")) return true;
    if (auto fm = parse_frontmatter(text)) {
        if (auto it = fm->find("role"); it != fm->end() && equals_ignore_ascii_case(it->second, "mission"))
            return true;
    }
    return false;
}

std::optional<fs::path> checkout_from_labels(std::string_view text) {
    for (auto raw : split_lines(text)) {
        std::string_view line = trim(raw);
        while (!line.empty() && (line.front() == '-' || line.front() == '*')) line.remove_prefix(1);
        line = trim(line);
        const std::string lowered = lower_ascii(line);
        std::string_view value;
        bool found = false;
        for (const char* label : {"baseline_repo_root:", "repository root:", "repo target:", "repo:"}) {
            if (starts_with(lowered, label)) {
                value = line.substr(std::string_view(label).size());
                found = true;
                break;
            }
        }
        if (!found) continue;
        value = trim(value);
        while (!value.empty() && value.front() == '`') value.remove_prefix(1);
        while (!value.empty() && value.back() == '`') value.remove_suffix(1);
        value = strip_chars(first_word(value), "\"',.;");
        if (value.empty() || value.front() != '/') continue;
        return git_toplevel(fs::path(std::string(value)));
    }
    return std::nullopt;
}

std::optional<fs::path> checkout_from_absolute_paths(std::string_view text) {
    auto opens = [](char c) { return c == ' ' || c == '"' || c == '\'' || c == '(' || c == '`' || c == '\n'; };
    auto ends = [](char c) {
        return is_ws(c) || c == '"' || c == '\'' || c == ')' || c == ',' || c == ']' || c == '`';
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '/' || (i > 0 && !opens(text[i - 1]))) continue;
        size_t end = i;
        while (end < text.size() && !ends(text[end])) ++end;
        std::string_view token = text.substr(i, end - i);
        if (!(starts_with(token, "/Users/") || starts_with(token, "/home/") || starts_with(token, "/Volumes/"))) continue;
        if (contains(token, "/.halcyra/")) continue;
        fs::path candidate{std::string(token)};
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) candidate = candidate.parent_path();
        if (auto top = git_toplevel(candidate)) return top;
    }
    return std::nullopt;
}

std::string first_six(const std::map<std::string, bool>& named) {
    std::vector<std::string> paths;
    for (const auto& [path, flag] : named) {
        if (paths.size() == 6) break;
        paths.push_back(path);
    }
    return join(paths, ", ");
}

}  // namespace

std::optional<GitOutput> git_command(const fs::path& folder, const std::vector<std::string>& args, std::string* error) {
    auto tool = hy::platform::resolve_tool(GIT_TOOL);
    if (!tool) {
        if (error) *error = tool.error().message;
        return std::nullopt;
    }
    hy::platform::ChildSpec child = hy::platform::tool_command(*tool, args);
    child.working_dir = folder;
    auto env = hy::platform::current_environment();
    env.erase("GIT_DIR");
    env.erase("GIT_WORK_TREE");
    child.environment = std::move(env);
    auto run = hy::platform::run_bounded(child);
    if (!run) {
        if (error) *error = run.error().message;
        return std::nullopt;
    }
    GitOutput out;
    out.status = run->clean && !run->timed_out ? run->termination_status : -1;
    out.stdout_text = lossy_utf8(run->stdout_bytes);
    out.stderr_text = run->timed_out ? "git timed out" : lossy_utf8(run->stderr_bytes);
    return out;
}

std::optional<fs::path> git_toplevel(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    fs::path folder = path;
    if (!fs::is_directory(path, ec)) {
        folder = path.parent_path();
        if (folder.empty()) return std::nullopt;
    }
    auto out = git_command(folder, {"rev-parse", "--show-toplevel"});
    if (!out || out->status != 0) return std::nullopt;
    std::string_view top = trim(out->stdout_text);
    if (top.empty()) return std::nullopt;
    return fs::path(std::string(top));
}

void collect_git_shas(std::string_view text, std::set<std::string>& baselines) {
    size_t i = 0;
    while (i < text.size()) {
        if (!is_hex(text[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        bool digit = false;
        while (i < text.size() && is_hex(text[i])) {
            digit = digit || (text[i] >= '0' && text[i] <= '9');
            ++i;
        }
        size_t len = i - start;
        if (len < 7 || len > 40 || !digit) continue;
        size_t back = start;
        while (back > 0 && (text[back - 1] == '\t' || text[back - 1] == '\n' || text[back - 1] == '\f' ||
                            text[back - 1] == '\r' || text[back - 1] == ' ' || text[back - 1] == ':'))
            --back;
        if (back >= 6 && equals_ignore_ascii_case(text.substr(back - 6, 6), "sha256")) continue;
        baselines.insert(lower_ascii(text.substr(start, len)));
    }
}

bool looks_like_repo_path(std::string_view text) {
    if (!contains(text, "/") || starts_with(text, "/")) return false;
    std::string_view first = text.substr(0, text.find('/'));
    for (auto bad : {"refs", "heads", "origin", "remotes"})
        if (first == bad) return false;
    std::vector<std::string_view> segments;
    size_t start = 0;
    while (true) {
        size_t slash = text.find('/', start);
        segments.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    for (auto s : segments)
        if (s.empty() || s == "." || s == "..") return false;
    std::string_view name = segments.back();
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view ext = name.substr(dot + 1);
    if (ext.empty()) return false;
    for (char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::optional<std::string> normalize_named_path(std::string_view candidate) {
    std::string_view s = strip_chars(trim(candidate), "\"'(),:;", ".");
    if (starts_with(s, "~/") || starts_with(s, "$") || contains(s, "://") || starts_with(s, "/")) return std::nullopt;
    for (auto bad : {" ", "*", "?", "{", "}", ".."})
        if (contains(s, bad)) return std::nullopt;
    while (starts_with(s, "./")) s.remove_prefix(2);
    if (!looks_like_repo_path(s)) return std::nullopt;
    return std::string(s);
}

bool path_marked_new(std::string_view line, std::string_view path) {
    size_t pos = line.find(path);
    if (pos == std::string_view::npos) return false;
    std::string_view rest = line.substr(pos + path.size());
    while (!rest.empty() && rest.front() == '`') rest.remove_prefix(1);
    rest = trim_start(rest);
    std::string lowered = lower_ascii(rest.substr(0, 6));
    return starts_with(lowered, "(new)") || starts_with(lowered, "(nowy)");
}

bool path_marked_create_only(std::string_view line, std::string_view path) {
    size_t pos = line.find(path);
    if (pos == std::string_view::npos) return false;
    std::string_view before = line.substr(0, pos);
    if (before.size() > 56) {
        size_t cut = before.size() - 56;
        while (cut < before.size() && (static_cast<unsigned char>(before[cut]) & 0xC0) == 0x80) ++cut;
        before = before.substr(cut);
    }
    const std::string lowered = lower_ascii(before);
    bool creates = contains(lowered, "create") || contains(lowered, "new file") || contains(lowered, "or new") ||
                   contains(lowered, "(new ");
    bool edits = contains(lowered, "edit") || contains(lowered, "read") || contains(lowered, "do not");
    return creates && !edits && !contains(lowered, "touch");
}

void record_named_path(std::map<std::string, bool>& named, const std::string& path, bool marked_new) {
    auto [it, inserted] = named.emplace(path, marked_new);
    if (!inserted) it->second = it->second && marked_new;
}

void extract_repo_paths_from_text(std::string_view text, bool files_section, std::map<std::string, bool>& named) {
    for (auto line : split_lines(text)) {
        if (contains(line, "/.halcyra/") || (contains(line, "/artifacts/") && contains(line, "/plans/"))) continue;
        auto record = [&](std::string_view written) {
            auto path = normalize_named_path(written);
            if (!path) return;
            if (!files_section) {
                record_named_path(named, *path, false);
            } else if (path_marked_new(line, written)) {
                record_named_path(named, *path, true);
            } else if (!path_marked_create_only(line, written)) {
                record_named_path(named, *path, false);
            }
        };
        size_t pos = 0;
        while (true) {
            size_t open = line.find('`', pos);
            if (open == std::string_view::npos) break;
            size_t close = line.find('`', open + 1);
            if (close == std::string_view::npos) break;
            std::string_view span = line.substr(open + 1, close - open - 1);
            if (!trim(span).empty()) record(span);
            pos = close + 1;
        }
        if (files_section) {
            std::string_view rest = trim_start(line);
            if (!rest.empty() && (rest.front() == '-' || rest.front() == '*')) {
                rest = trim(rest.substr(1));
                while (!rest.empty() && std::string_view("xX?[]~ !").find(rest.front()) != std::string_view::npos)
                    rest.remove_prefix(1);
                std::string_view word = first_word(rest);
                if (!word.empty()) record(word);
            }
        }
    }
}

void apply_plan_geometry(KitMedicReport& report, const fs::path& plan_root,
                         const std::vector<ScaffoldArtifactDeclaration>& declarations,
                         const std::optional<fs::path>& repository) {
    std::vector<std::string> missions, briefs;
    for (const auto& d : declarations) {
        auto file = declared_path(plan_root, d);
        if (!file) continue;
        auto bytes = read_bytes(*file);
        if (!bytes || !is_valid_utf8(*bytes)) continue;
        if (is_mission(d, *bytes)) missions.push_back(std::move(*bytes));
        else if (d.role == ScaffoldArtifactRole::Brief) briefs.push_back(std::move(*bytes));
    }

    std::set<std::string> baselines;
    for (const auto& text : missions) collect_baselines(text, baselines);
    std::map<std::string, bool> named;
    for (const auto& text : missions) extract_repo_paths_from_text(text, false, named);
    for (const auto& text : briefs)
        if (auto files = section_body(text, "files")) extract_repo_paths_from_text(*files, true, named);
    if (baselines.empty() && named.empty()) return;

    std::optional<fs::path> checkout;
    if (repository) {
        checkout = git_toplevel(*repository);
    } else {
        for (const auto& text : missions) {
            checkout = checkout_from_labels(text);
            if (!checkout) checkout = checkout_from_absolute_paths(text);
            if (checkout) break;
        }
        if (!checkout) {
            std::error_code ec;
            auto cwd = fs::current_path(ec);
            if (!ec) checkout = git_toplevel(cwd);
        }
    }

    auto add = [&](std::string_view code, std::optional<std::string_view> path, std::string message) {
        doctor_error(report.errors, code, "C4", std::nullopt, path, std::move(message));
    };

    if (!checkout) {
        std::string missing_git;
        if (!hy::platform::resolve_tool(GIT_TOOL)) missing_git = hy::platform::resolve_tool(GIT_TOOL).error().message;
        if (!missing_git.empty()) add("git_unavailable", std::nullopt, missing_git);
        if (!baselines.empty())
            add("baseline_repo_unresolved", std::nullopt,
                "mission/DRIVER names baseline SHA(s) " + join(std::vector<std::string>(baselines.begin(), baselines.end()), ", ") +
                    " but no git checkout was found (pass --repo)");
        if (!named.empty())
            add("named_path_repo_unresolved", std::nullopt,
                "plan/briefs name repo path(s) " + first_six(named) + " but no git checkout was found (pass --repo)");
        report.refresh_valid();
        return;
    }

    for (const auto& sha : baselines) {
        auto exists = git_command(*checkout, {"cat-file", "-e", sha + "^{commit}"});
        if (!exists) {
            add("baseline_unknown", std::nullopt, "git cat-file failed while resolving baseline " + sha);
            continue;
        }
        if (exists->status != 0) {
            add("baseline_unknown", std::nullopt, "named baseline " + sha + " is not a commit in this repository");
            continue;
        }
        auto ancestor = git_command(*checkout, {"merge-base", "--is-ancestor", sha, "HEAD"});
        if (!ancestor) {
            add("baseline_unknown", std::nullopt, "git merge-base failed while checking baseline " + sha);
        } else if (ancestor->status == 1) {
            add("baseline_not_ancestor", std::nullopt,
                "named baseline " + sha + " is not an ancestor of HEAD (`git merge-base --is-ancestor`)");
        } else if (ancestor->status != 0) {
            add("baseline_unknown", std::nullopt,
                "git merge-base --is-ancestor " + sha + " HEAD failed: " + std::string(trim(ancestor->stderr_text)));
        }
    }
    for (const auto& [path, marked_new] : named) {
        if (marked_new) {
            size_t slash = path.rfind('/');
            std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
            bool ok = false;
            if (!starts_with(parent, "-")) {
                auto type = git_command(*checkout, {"cat-file", "-t", "HEAD:" + parent});
                ok = type && type->status == 0 && trim(type->stdout_text) == "tree";
            }
            if (!ok)
                add("named_path_parent_missing", path,
                    "named path `" + path + "` is marked (new) but parent directory `" + parent + "` is missing on HEAD");
        } else {
            bool ok = false;
            if (!starts_with(path, "-")) {
                auto found = git_command(*checkout, {"cat-file", "-e", "HEAD:" + path});
                ok = found && found->status == 0;
            }
            if (!ok) add("named_path_missing", path, "named path `" + path + "` is missing on HEAD");
        }
    }
    report.refresh_valid();
}

}  // namespace hy::control::scaffold
