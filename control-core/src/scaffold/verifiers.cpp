#include "scaffold/verifiers.hpp"

#include <algorithm>
#include <charconv>
#include <set>

#include <signal.h>

#include "platform/child_process.hpp"
#include "platform/outside_tool.hpp"
#include "scaffold/contracts.hpp"
#include "scaffold/text.hpp"

namespace hy::control::scaffold::scaffold_verifiers {

namespace fs = std::filesystem;

namespace {

const std::set<std::string_view> PROGRAM_ALLOWLIST{
    "python3", "python", "cargo", "make",   "bash",      "sh",   "carto", "git",       "uv",     "pytest",
    "halcyra", "env",    "find",  "tar",    "jq",        "wc",   "echo",  "printf",    "awk",    "sed",
    "rg",      "grep",   "pre-commit", "ruff", "mypy",   "semgrep", "true", "false",   "test",   "ls",
    "cat",     "sha256sum", "shasum", "diff", "curl",    "wget", "hdiutil", "npm",     "pnpm",   "node"};

// The shell that runs the commands: an outside command with its own path
// variable; the time-out has its own variable and rules.
const hy::platform::ToolSpec SHELL_TOOL{"sh", "HALCYRA_SH_PATH", "HALCYRA_SH_TIMEOUT_SECS", std::chrono::seconds(10)};

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        size_t start = i;
        while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Words of a command line with quotes, brackets, substitutions and
// redirections taken as separators, so `sh -c "curl x"` or `$(wget y)`
// shows its inner words.
std::vector<std::string_view> shell_words(std::string_view s) {
    std::vector<std::string_view> out;
    auto separator = [](char c) {
        return std::string_view(" \t\r\n'\"`()${}<>\\").find(c) != std::string_view::npos;
    };
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && separator(s[i])) ++i;
        size_t start = i;
        while (i < s.size() && !separator(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The program word: the first word that is not an environment assignment.
std::optional<std::string_view> program_word(std::string_view line) {
    for (auto w : words(line)) {
        if (w.front() == '/' || w.front() == '-' || !contains(w, "=")) return w;
    }
    return std::nullopt;
}

std::string_view base_name(std::string_view word) {
    size_t slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Whether `inner` lies at or below `outer`, both resolved on disk.
bool inside(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    fs::path a = fs::canonical(inner, ec);
    if (ec) return false;
    fs::path b = fs::canonical(outer, ec);
    if (ec) return false;
    auto mismatch = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return mismatch.first == b.end();
}

std::optional<fs::path> env_folder(const char* name) {
    auto value = hy::platform::process_env(name);
    if (!value || value->empty() || !is_folder(*value)) return std::nullopt;
    return fs::path(*value);
}

void finding(std::vector<KitMedicError>& findings, const ScaffoldArtifactDeclaration* brief, std::string code,
             std::string message) {
    doctor_error(findings, code, "R8", brief ? std::optional<std::string_view>(brief->id) : std::nullopt,
                 brief ? std::optional<std::string_view>(brief->path) : std::nullopt, std::move(message));
}

void run_and_judge(const PlannedVerifier& planned, const ScaffoldArtifactDeclaration& brief,
                   std::vector<KitMedicError>& findings) {
    auto unrunnable = [&](std::string why) {
        finding(findings, &brief, "verifier_unrunnable", "verifier did not run (" + why + "): " + planned.dry_run);
    };
    auto shell = hy::platform::resolve_tool(SHELL_TOOL);
    if (!shell) return unrunnable(shell.error().message);

    hy::platform::ChildSpec child;
    child.program = shell->path.string();
    child.args = {"-c", planned.dry_run};
    child.working_dir = planned.working_folder;
    child.timeout = verifier_timeout(hy::platform::process_env("SCAFFOLD_VERIFIER_TIMEOUT_MS"));
    child.label = "verifier";
    // No tokens or keys reach a command taken from a plan.
    auto env = hy::platform::scrubbed_environment();
    env["CARGO_NET_OFFLINE"] = "true";
    env["UV_OFFLINE"] = "1";
    env["GIT_TERMINAL_PROMPT"] = "0";
    env["TERM"] = "dumb";
    child.environment = std::move(env);
    child.stdout_limit = KEPT_OUTPUT_BYTES;
    child.stderr_limit = KEPT_OUTPUT_BYTES;
    child.keep = hy::platform::OutputKeep::Oldest;
    // Nothing the command starts outlives it, not even what left its
    // process group; the keeper needs a moment to clear up on a time-out.
    child.contain_descendants = true;
    child.kill_grace = std::chrono::milliseconds(1000);

    auto run = hy::platform::run_bounded(child);
    if (!run) return unrunnable(run.error().message);
    hy::platform::ChildResult& r = *run;
    if (r.timed_out) {
        finding(findings, &brief, "verifier_timeout", "verifier timed out: " + planned.dry_run);
        return;
    }
    int exit_code = r.clean ? r.termination_status : 128;
    std::string out = lossy_utf8(r.stdout_bytes);
    std::string err = lossy_utf8(r.stderr_bytes);
    std::string combined = out + err;
    if (exit_code == 127 || contains(lower_ascii(combined), "command not found")) {
        return unrunnable(first_line(combined).value_or("command not found"));
    }
    if (!first_line(out) && !first_line(err)) {
        finding(findings, &brief, "verifier_no_today",
                "verifier exited " + std::to_string(exit_code) + " but printed no today value: " + planned.dry_run);
    }
}

}  // namespace

void push_command_line(std::string_view line, std::vector<std::string>& out) {
    if (size_t hash = line.find(" #"); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) return;
    auto word = program_word(line);
    if (!word) return;
    bool command = word->front() == '/' || starts_with(*word, "./") || PROGRAM_ALLOWLIST.count(base_name(*word));
    if (command) out.emplace_back(line);
}

void extract_backticks(std::string_view text, std::vector<std::string>& out) {
    size_t pos = 0;
    while (true) {
        size_t open = text.find('`', pos);
        if (open == std::string_view::npos) return;
        size_t close = text.find('`', open + 1);
        if (close == std::string_view::npos) return;
        push_command_line(trim(text.substr(open + 1, close - open - 1)), out);
        pos = close + 1;
    }
}

std::optional<std::string> first_line(std::string_view text) {
    for (auto line : split_lines(text)) {
        auto t = trim(line);
        if (!t.empty()) return std::string(t);
    }
    return std::nullopt;
}

std::optional<fs::path> nearest_git(const fs::path& start) {
    std::error_code ec;
    fs::path current = fs::absolute(start, ec);
    if (ec) return std::nullopt;
    while (true) {
        if (fs::exists(current / ".git", ec)) return current;
        if (!current.has_parent_path() || current.parent_path() == current) return std::nullopt;
        current = current.parent_path();
    }
}

std::vector<std::string> brief_commands(std::string_view text) {
    std::vector<std::string> found;
    if (auto gates = section_body(text, "gates")) {
        bool fenced = false;
        std::string prose;
        for (auto line : split_lines(*gates)) {
            auto t = trim(line);
            if (starts_with(t, "```")) {
                fenced = !fenced;
                continue;
            }
            if (fenced) {
                push_command_line(t, found);
            } else {
                prose.append(line);
                prose += '\n';
            }
        }
        extract_backticks(prose, found);
    }
    if (auto acceptance = section_body(text, "acceptance")) {
        for (auto line : split_lines(*acceptance)) {
            size_t at = lower_ascii(line).find("verifier:");
            if (at == std::string::npos) continue;
            std::string_view rest = trim(line.substr(at + 9));
            size_t before = found.size();
            extract_backticks(rest, found);
            if (found.size() == before) push_command_line(rest, found);
        }
    }
    std::vector<std::string> distinct;
    std::set<std::string> seen;
    for (auto& c : found)
        if (seen.insert(c).second) distinct.push_back(std::move(c));
    return distinct;
}

std::optional<std::string> refusal_category(std::string_view command) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= command.size(); ++i) {
        if (i == command.size() || command[i] == '&' || command[i] == ';' || command[i] == '|') {
            pieces.push_back(std::string(trim(lower_ascii(command.substr(start, i - start)))));
            start = i + 1;
        }
    }
    for (const auto& piece : pieces) {
        // Every word counts, not only the program: wrappers such as env,
        // nice, timeout, xargs or `sh -c "..."` run the words after them.
        auto any_word = [&](std::initializer_list<std::string_view> names) {
            for (auto w : shell_words(piece)) {
                for (auto n : names)
                    if (base_name(w) == n) return true;
            }
            return false;
        };
        if (any_word({"curl", "wget", "nmap", "sftp", "nc", "ncat", "netcat", "ssh", "scp", "rsync", "telnet", "ftp"}))
            return "network";
        if (contains(piece, "hdiutil attach") || contains(piece, "hdiutil detach")) return "mount";
        if (contains(piece, "rm -rf") || contains(piece, "rm -fr") || contains(piece, "mkfs")) return "destructive";
        if (any_word({"sudo", "doas", "su", "pkexec"})) return "privilege";
        if (contains(piece, "git push") || contains(piece, "git reset --hard") || contains(piece, "git rebase"))
            return "git-write";
        if (contains(piece, "halcyra implement") || contains(piece, "halcyra dispatch") ||
            contains(piece, "halcyra scaffold"))
            return "launcher";
    }
    return std::nullopt;
}

std::string dry_run_form(std::string_view command) {
    std::string cmd(command);
    if (contains(lower_ascii(cmd), "pytest") && !contains(cmd, "--collect-only")) cmd += " --collect-only -q";
    if (contains(lower_ascii(cmd), "cargo test") && !contains(cmd, "--no-run") && !contains(cmd, "--list"))
        cmd += " --offline --no-run";
    const std::string lowered = lower_ascii(cmd);
    auto ws = words(lowered);
    auto make = std::find(ws.begin(), ws.end(), "make");
    if (make != ws.end()) {
        auto next = make + 1;
        bool dry = next != ws.end() && (*next == "-n" || *next == "--dry-run" || *next == "--just-print");
        if (!dry) {
            if (contains(cmd, "&&") || contains(cmd, "||") || contains(cmd, ";")) {
                std::string out;
                size_t pos = 0;
                for (size_t hit; (hit = cmd.find("make ", pos)) != std::string::npos; pos = hit + 5) {
                    out.append(cmd, pos, hit - pos);
                    out += "make -n ";
                }
                out.append(cmd, pos);
                cmd = std::move(out);
            } else {
                auto original = words(cmd);
                std::vector<std::string> rebuilt;
                bool inserted = false;
                for (size_t i = 0; i < original.size(); ++i) {
                    rebuilt.emplace_back(original[i]);
                    if (!inserted && lower_ascii(original[i]) == "make") {
                        rebuilt.emplace_back("-n");
                        inserted = true;
                    }
                }
                cmd = join(rebuilt, " ");
            }
        }
    }
    return cmd;
}

std::chrono::milliseconds verifier_timeout(const std::optional<std::string>& value) {
    using std::chrono::milliseconds;
    if (!value) return milliseconds(10'000);
    std::string_view text = *value;
    if (starts_with(text, "+")) text.remove_prefix(1);
    uint64_t ms = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return milliseconds(10'000);
    return milliseconds(std::clamp<uint64_t>(ms, 50, 30'000));
}

fs::path working_folder(std::string_view dry_run, const fs::path& plan_root,
                        const std::optional<fs::path>& repository_root) {
    std::vector<fs::path> repo_candidates;
    if (repository_root && is_folder(*repository_root)) repo_candidates.push_back(*repository_root);
    if (auto env_repo = env_folder("HALCYRA_REPO_ROOT")) repo_candidates.push_back(*env_repo);
    std::error_code ec;
    if (auto git = nearest_git(fs::current_path(ec))) repo_candidates.push_back(*git);
    if (auto git = nearest_git(plan_root)) repo_candidates.push_back(*git);

    // An explicit folder is honoured only inside the repository or the plan,
    // so a setting cannot send plan commands elsewhere on the machine.
    if (auto forced = env_folder("SCAFFOLD_VERIFIER_CWD")) {
        bool allowed = inside(*forced, plan_root);
        for (const auto& root : repo_candidates) allowed = allowed || inside(*forced, root);
        if (allowed) return *forced;
    }
    const std::string lowered = lower_ascii(dry_run);
    bool repo_command = false;
    for (auto marker : {"make ", "cargo ", "pytest", "carto ", "git ", "uv ", "semgrep", "mypy"})
        repo_command = repo_command || contains(lowered, marker);
    for (auto prefix : {"test ", "ls ", "cat "}) repo_command = repo_command || starts_with(lowered, prefix);
    if (repo_command && !repo_candidates.empty()) return repo_candidates.front();
    return plan_root;
}

std::vector<PlannedVerifier> plan_brief(const fs::path& plan_root, const std::optional<fs::path>& repository_root,
                                        std::string_view text) {
    std::vector<PlannedVerifier> planned;
    auto commands = brief_commands(text);
    if (commands.size() > MAX_COMMANDS_PER_BRIEF) commands.resize(MAX_COMMANDS_PER_BRIEF);
    for (auto& c : commands) {
        PlannedVerifier p;
        p.command = c;
        p.refusal = refusal_category(c);
        if (!p.refusal) {
            p.dry_run = dry_run_form(c);
            p.working_folder = working_folder(p.dry_run, plan_root, repository_root);
        }
        planned.push_back(std::move(p));
    }
    return planned;
}

void inspect_brief(const fs::path& plan_root, const std::optional<fs::path>& repository_root,
                   const ScaffoldArtifactDeclaration& brief, std::vector<KitMedicError>& findings, VerifierMode mode) {
    // The declared path must stay inside the plan folder.
    auto file = declared_path(plan_root, brief);
    if (!file) return;
    auto bytes = read_bytes(*file);
    if (!bytes || !is_valid_utf8(*bytes)) return;
    auto planned = plan_brief(plan_root, repository_root, *bytes);
    if (planned.empty()) {
        finding(findings, &brief, "verifier_missing",
                "brief has no runnable verifier command (Gates fence / verifier: line); word-only gates are malformed");
        return;
    }
    for (const auto& p : planned) {
        if (p.refusal) {
            finding(findings, &brief, "verifier_unsafe",
                    "refusing to execute verifier (" + *p.refusal + "): " + p.command);
            continue;
        }
        if (mode == VerifierMode::Execute) run_and_judge(p, brief, findings);
    }
}

void execute_brief_verifiers_in_repo(const fs::path& plan_root, const std::vector<ScaffoldArtifactDeclaration>& declarations,
                                     const std::optional<fs::path>& repository_root,
                                     std::vector<KitMedicError>& findings, VerifierMode mode) {
    bool any = false;
    for (const auto& d : declarations) {
        if (d.role != ScaffoldArtifactRole::Brief) continue;
        any = true;
        inspect_brief(plan_root, repository_root, d, findings, mode);
    }
    if (!any)
        finding(findings, nullptr, "verifier_missing", "plan package has no brief with a delivery-verifier to execute");
}

}  // namespace hy::control::scaffold::scaffold_verifiers
