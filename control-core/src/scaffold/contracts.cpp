#include "scaffold/contracts.hpp"

#include <utf8proc.h>

#include "scaffold/store.hpp"
#include "scaffold/text.hpp"

namespace hy::control::scaffold {

namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (auto n : needles)
        if (contains(text, n)) return true;
    return false;
}

std::string lower_unicode(std::string_view text) {
    std::string out;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) {  // not UTF-8: keep the byte
            out += static_cast<char>(*p);
            ++p;
            --left;
            continue;
        }
        utf8proc_uint8_t buf[4];
        utf8proc_ssize_t len = utf8proc_encode_char(utf8proc_tolower(cp), buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
        p += n;
        left -= n;
    }
    return out;
}

void add(std::vector<KitMedicError>& errors, const ScaffoldArtifactDeclaration& d, std::string_view code,
         std::string_view rule, std::string message) {
    doctor_error(errors, code, rule, d.id, d.path, std::move(message));
}

void check_driver(const std::filesystem::path& plan_root, const ScaffoldArtifactDeclaration& d, std::string_view text,
                  std::vector<KitMedicError>& errors) {
    const std::string lowered = lower_ascii(text);
    std::vector<std::string> missing;

    bool full_paths = false;
    for (auto line : split_lines(text)) {
        if (contains_any(trim(line), {"/Users/", "/home/", "/Volumes/", "~/.halcyra/", "$HOME/", "`/"})) {
            full_paths = true;
            break;
        }
    }
    if (!full_paths) full_paths = contains_any(lowered, {"pe\xC5\x82ne \xC5\x9b" "cie\xC5\xbcki", "full absolute", "absolute path"});
    if (!full_paths) missing.push_back("full absolute paths");
    if (!contains_any(lowered, {"why", "dlaczego", "graf", "dependenc"})) missing.push_back("dependency graph with why");
    if (!contains(lowered, "halcyra ")) missing.push_back("ready halcyra commands");
    bool rule = contains_any(text, {"[ ]\xE2\x86\x92[x]", "[~]\xE2\x86\x92[x]"}) ||
                (contains(text, "[ ]->[x]") && contains(text, "delivery-verifier"));
    if (!rule) missing.push_back("`[ ]\xE2\x86\x92[x]` rule verbatim");
    if (!contains(lowered, "dou-index")) missing.push_back("status snapshot (dou-index)");
    if (!missing.empty()) add(errors, d, "driver_contract", "R9", "DRIVER.md missing required parts: " + join(missing, ", "));

    const std::string unicode_lower = lower_unicode(text);
    std::vector<std::string> reception;
    if (!contains_any(unicode_lower, {"odbi", "reception"}))
        reception.push_back("an `Odbi\xC3\xB3r (matryca wynik\xC3\xB3w)` section");
    if (!(contains(unicode_lower, "worker [") && contains(unicode_lower, "operator [") &&
          contains(unicode_lower, "founder [")))
        reception.push_back("the `Worker [ ] Operator [ ] Founder [ ]` signature line");
    if (!reception.empty())
        add(errors, d, "reception_matrix", "R12", "DRIVER.md missing reception matrix parts: " + join(reception, ", "));

    std::optional<size_t> founder_column;
    for (auto raw : split_lines(unicode_lower)) {
        auto line = trim(raw);
        if (line.size() < 2 || line.front() != '|' || line.back() != '|') continue;
        std::string_view inner = line.substr(1, line.size() - 2);
        std::vector<std::string_view> cells;
        size_t start = 0;
        while (true) {
            size_t bar = inner.find('|', start);
            cells.push_back(trim(inner.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)));
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
        bool header = false;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (cells[i] == "founder") {
                founder_column = i;
                header = true;
                break;
            }
        }
        if (header || !founder_column) continue;
        if (*founder_column < cells.size() && cells[*founder_column] == "[x]") {
            if (!is_regular_file_followed(plan_root / "acceptance" / "founder.json"))
                add(errors, d, "reception_matrix", "R12",
                    "Founder [x] without acceptance/founder.json \xE2\x80\x94 an agent never signs for the Founder");
            break;
        }
    }
}

void check_atlas(const ScaffoldArtifactDeclaration& d, std::string_view text, std::vector<KitMedicError>& errors) {
    const std::string lowered = lower_ascii(text);
    std::vector<std::string> missing;
    if (!contains_any(lowered, {"wave", "fala", "| cut |", "| **w"})) missing.push_back("wave atlas table");
    if (!contains_any(lowered, {"dependenc", "graf", "zale\xC5\xbcy"}) && !contains_any(text, {"\xE2\x86\x92", "->"}))
        missing.push_back("dependency graph");
    if (!missing.empty()) add(errors, d, "atlas_contract", "R6", "wave-atlas missing: " + join(missing, ", "));
}

void check_tracker(const ScaffoldArtifactDeclaration& d, std::string_view text, std::vector<KitMedicError>& errors) {
    const std::string lowered = lower_ascii(text);
    if (!contains_any(lowered, {"state", "stan"}) && !contains_any(text, {"[ ]", "[x]"}))
        add(errors, d, "tracker_contract", "R6", "tracker lacks state markers ([ ] / state / stan column)");
}

bool all_of_chars(std::string_view s, bool (*ok)(char)) {
    for (char c : s)
        if (!ok(c)) return false;
    return true;
}
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_slug(char c) { return is_alnum(c) || c == '-' || c == '_'; }

bool brief_name_ok(std::string_view path) {
    if (!starts_with(path, "briefs/") || !ends_with(path, ".md") || path.size() < 10) return false;
    std::string_view stem = path.substr(7, path.size() - 10);
    size_t underscore = stem.find('_');
    if (underscore == std::string_view::npos) return false;
    std::string_view prefix = stem.substr(0, underscore);
    std::string_view slug = stem.substr(underscore + 1);
    if (slug.empty() || !all_of_chars(slug, is_slug)) return false;
    size_t hyphen = prefix.find('-');
    if (hyphen == std::string_view::npos) return false;
    std::string_view wave = prefix.substr(0, hyphen);
    std::string_view slot = prefix.substr(hyphen + 1);
    return !wave.empty() && all_of_chars(wave, is_alnum) && !slot.empty() && all_of_chars(slot, is_digit);
}

void check_acceptance(const ScaffoldArtifactDeclaration& d, std::string_view text, std::vector<KitMedicError>& errors) {
    auto body = section_body(text, "acceptance");
    if (!body) {
        add(errors, d, "acceptance_contract", "R8", "brief has no Acceptance section");
        return;
    }
    std::vector<std::string_view> bullets;
    for (auto line : split_lines(*body)) {
        auto t = trim(line);
        if (!t.empty() && t.front() == '-') bullets.push_back(t);
    }
    if (bullets.empty()) {
        add(errors, d, "acceptance_contract", "R8", "Acceptance section has no bullets");
        return;
    }
    auto gates = section_body(text, "gates");
    bool gates_verifier = gates && has_verifier_command(*gates);
    size_t no_marker = 0, no_verifier = 0;
    for (auto b : bullets) {
        if (!contains_any(b, {"[ ]", "[x]", "[~]", "[?]", "[!]"})) ++no_marker;
        if (!gates_verifier && !has_verifier_command(b)) ++no_verifier;
    }
    if (no_marker)
        add(errors, d, "acceptance_contract", "R8",
            std::to_string(no_marker) + " acceptance bullet(s) lack state markers ([ ]/[~]/[?]/[!]/[x])");
    if (no_verifier)
        add(errors, d, "acceptance_contract", "R8",
            std::to_string(no_verifier) + " acceptance bullet(s) lack a delivery-verifier (inline or in Gates)");
}

bool needs_design(std::string_view text) {
    if (auto fm = parse_frontmatter(text)) {
        if (auto it = fm->find("needs_design"); it != fm->end()) {
            if (it->second == "1" || it->second == "yes" || it->second == "true") return true;
        }
    }
    for (auto line : split_lines(text)) {
        std::string l = lower_ascii(trim(line));
        if (l == "needs_design: true" || contains(l, "**needs_design**") || contains(l, "`needs_design`")) return true;
    }
    return false;
}

void check_brief(const ScaffoldArtifactDeclaration& d, std::string_view text, std::vector<KitMedicError>& errors,
                 std::vector<std::string>& flagged) {
    if (!brief_name_ok(d.path))
        add(errors, d, "brief_naming", "R7", "brief path must match briefs/<wave>-<slot>_<slug>.md");
    validate_brief_sections(d, text, errors);
    check_acceptance(d, text, errors);
    if (needs_design(text)) flagged.push_back(d.id);
}

}  // namespace

std::optional<std::string> section_body(std::string_view text, std::string_view name) {
    const std::string wanted = lower_ascii(name);
    auto lines = split_lines(text);
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        std::string l = lower_ascii(trim(lines[i]));
        if (starts_with(l, "#") && contains(l, wanted)) break;
    }
    if (i == lines.size()) return std::nullopt;
    std::string body;
    bool first = true;
    for (size_t k = i + 1; k < lines.size(); ++k) {
        auto t = trim(lines[k]);
        if (t.size() > 2 && starts_with(t, "## ")) break;
        if (!first) body += '\n';
        body.append(lines[k]);
        first = false;
    }
    return body;
}

bool has_verifier_command(std::string_view text) {
    return contains_any(lower_ascii(text), {"pytest", "cargo ", "halcyra ", "python3 ", "python ", "bash ", ".sh",
                                            "make ", "pre-commit", "verify", "delivery-verifier", "verifier"});
}

std::vector<std::string> brief_headings(std::string_view text) {
    std::vector<std::string> out;
    for (auto line : split_lines(text)) {
        auto t = trim(line);
        if (starts_with(t, "#")) out.push_back(lower_ascii(t));
    }
    return out;
}

void validate_brief_sections(const ScaffoldArtifactDeclaration& d, std::string_view text,
                             std::vector<KitMedicError>& errors) {
    static const char* const REQUIRED[] = {"mission",     "context",    "files",    "acceptance",
                                           "gates",       "verification", "out of scope", "living tree",
                                           "cartolin",    "recovery",   "branch",   "report"};
    auto headings = brief_headings(text);
    std::vector<std::string> missing;
    for (const char* name : REQUIRED) {
        bool present = false;
        for (const auto& h : headings)
            if (contains(h, name)) {
                present = true;
                break;
            }
        if (!present) missing.push_back(name);
    }
    if (!missing.empty())
        add(errors, d, "brief_sections", "R7", "brief missing required section headings: " + join(missing, ", "));
}

void validate_role_contract(const std::filesystem::path& plan_root, const ScaffoldArtifactDeclaration& d,
                            std::string_view text, std::vector<KitMedicError>& errors,
                            std::vector<std::string>& flagged_briefs) {
    switch (d.role) {
        case ScaffoldArtifactRole::Driver: check_driver(plan_root, d, text, errors); break;
        case ScaffoldArtifactRole::WaveAtlas: check_atlas(d, text, errors); break;
        case ScaffoldArtifactRole::Tracker: check_tracker(d, text, errors); break;
        case ScaffoldArtifactRole::Brief: check_brief(d, text, errors, flagged_briefs); break;
        case ScaffoldArtifactRole::Dispatch:
        case ScaffoldArtifactRole::DesignDoc:
        case ScaffoldArtifactRole::Traceability:
        case ScaffoldArtifactRole::Falsification:
        case ScaffoldArtifactRole::Report:
        case ScaffoldArtifactRole::Other: break;
    }
}

}  // namespace hy::control::scaffold
