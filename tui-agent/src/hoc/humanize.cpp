#include <algorithm>

#include "hoc/run_detail.hpp"
#include "json/parse.hpp"
#include "text/unicode.hpp"

namespace hoc::run_detail {

using Json = nlohmann::json;
namespace text = hy::control::text;

namespace {

constexpr std::size_t WRAP = 88;
constexpr std::size_t PENDING_LIMIT = 65'536;
const std::string ELLIPSIS = "\u2026";

// Byte offsets of every character start, plus the end.
std::vector<std::size_t> char_starts(std::string_view s) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    out.push_back(s.size());
    return out;
}

char32_t decode_at(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return c;
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t cp = c & (0x3F >> (len - 1));
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

bool space_at(std::string_view s, std::size_t i) { return text::is_unicode_space(decode_at(s, i)); }

std::string take_chars(std::string_view s, std::size_t n, bool& cut) {
    auto starts = char_starts(s);
    std::size_t count = starts.size() - 1;
    cut = count > n;
    return std::string(s.substr(0, starts[std::min(n, count)]));
}

std::string rtrim(std::string_view s) {
    auto starts = char_starts(s);
    std::size_t end = starts.size() - 1;
    while (end > 0 && space_at(s, starts[end - 1])) --end;
    return std::string(s.substr(0, starts[end]));
}

std::string_view ltrim(std::string_view s) {
    auto starts = char_starts(s);
    std::size_t b = 0;
    while (b + 1 < starts.size() && space_at(s, starts[b])) ++b;
    return s.substr(starts[b]);
}

const Json* member(const Json* v, const char* key) {
    if (!v || !v->is_object()) return nullptr;
    auto it = v->find(key);
    return it == v->end() ? nullptr : &*it;
}

const std::string* str_member(const Json* v, const char* key) {
    const Json* m = member(v, key);
    return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

std::optional<Json> parse_one(std::string_view s) {
    auto r = hy::control::json::parse_value(s);
    if (!r) return std::nullopt;
    return hy::control::json::to_generic(*r);
}

void append_wrapped(std::vector<std::string>& out, std::string_view t) {
    for (auto& l : wrap_human_line(t)) out.push_back(std::move(l));
}

bool one_of(std::string_view w, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

void render_chat(const Json& v, std::vector<std::string>& out) {
    const Json* message = member(&v, "message");
    std::string role = "event";
    if (const std::string* r = str_member(message, "role")) role = *r;
    else if (const std::string* t = str_member(&v, "type")) role = *t;
    const Json* content = (message && message->is_object() && message->contains("content")) ? member(message, "content")
                                                                                          : member(&v, "content");
    std::string prefix;
    if (const std::string* ts = str_member(&v, "timestamp")) {
        std::size_t t = ts->find('T');
        if (t != std::string::npos && ts->size() >= t + 6 &&
            (ts->size() == t + 6 || (static_cast<unsigned char>((*ts)[t + 6]) & 0xC0) != 0x80))
            prefix = "[" + ts->substr(t + 1, 5) + "] ";
    }
    std::vector<std::string> lines;
    if (content && content->is_string()) {
        push_role_line(lines, prefix, role, content->get_ref<const std::string&>());
    } else if (content && content->is_array()) {
        for (const auto& el : *content) {
            if (el.is_string()) {
                push_role_line(lines, prefix, role, el.get_ref<const std::string&>());
                continue;
            }
            const std::string* type = str_member(&el, "type");
            if (!type) continue;
            if (*type == "text") {
                if (const std::string* t = str_member(&el, "text")) push_role_line(lines, prefix, role, *t);
            } else if (*type == "thinking") {
                if (const std::string* t = str_member(&el, "thinking"); t && !text::trim(*t).empty())
                    lines.push_back(prefix + "thinking: " + clip(text::trim(*t), 240));
            } else if (*type == "tool_use") {
                std::string name = "tool";
                if (const std::string* n = str_member(&el, "name"); n && !n->empty()) name = *n;
                std::string preview;
                if (const Json* input = member(&el, "input")) {
                    if (input->is_string()) preview = input->get<std::string>();
                    else if (input->is_object()) {
                        bool found = false;
                        for (const char* k : {"command", "file_path", "path", "pattern", "query", "prompt", "url"})
                            if (const std::string* s = str_member(input, k)) {
                                preview = *s;
                                found = true;
                                break;
                            }
                        if (!found) preview = input->dump(-1, ' ', false, Json::error_handler_t::replace);
                    } else {
                        preview = input->dump(-1, ' ', false, Json::error_handler_t::replace);
                    }
                }
                lines.push_back(prefix + "[tool] " + name + ": " + clip(preview, 110));
            } else if (*type == "tool_result") {
                std::string preview = clip(tool_result_preview(member(&el, "content")), 160);
                if (!preview.empty()) lines.push_back(prefix + "[result] " + preview);
            }
        }
    }
    if (!lines.empty()) append_wrapped(out, join(lines, "\n"));
}

void render_generic(const Json& v, std::vector<std::string>& out) {
    std::string result;
    for (const char* k : {"message", "text", "content", "delta", "body"}) {
        if (auto t = json_text(member(&v, k)); t && !text::trim(*t).empty()) {
            result = std::string(text::trim(*t));
            break;
        }
    }
    if (result.empty()) {
        std::optional<std::string> kind;
        if (const Json* k = member(&v, "kind")) {
            if (!k->is_string()) return;
            kind = k->get<std::string>();
        } else if (const std::string* t = str_member(&v, "type")) {
            kind = *t;
        }
        if (!kind) return;
        if (const std::string* e = str_member(&v, "event")) result = *kind + ": " + *e;
        else if (one_of(*kind, {"init", "tools", "error", "result", "step_update"}))
            result = format_agy_event_by_kind(*kind, v).value_or("");
        else {
            for (const char* k : {"thought", "data", "payload"})
                if (auto t = json_text(member(&v, k)); t && !text::trim(*t).empty()) {
                    result = *kind + ": " + std::string(text::trim(*t));
                    break;
                }
            if (result.empty() && !one_of(*kind, {"ping", "pong", "thinking", "thought", "heartbeat"})) result = *kind;
        }
    }
    if (!result.empty()) append_wrapped(out, result);
}

void render(const Json& v, std::vector<std::string>& out) {
    const std::string* type = str_member(&v, "type");
    const Json* message = member(&v, "message");
    const Json* content = member(&v, "content");
    if ((message && message->is_object()) || (type && one_of(*type, {"assistant", "system", "user"})) ||
        (content && content->is_array())) {
        render_chat(v, out);
        return;
    }
    std::optional<std::string> kind;
    if (const std::string* e = str_member(&v, "event")) kind = *e;
    else if (type) kind = *type;
    if (kind && one_of(*kind, {"init", "tool", "tools", "tool_use", "error", "result", "step_update"})) {
        auto t = format_agy_event_by_kind(*kind, v);
        if (t && !t->empty()) append_wrapped(out, *t);
        return;
    }
    render_generic(v, out);
}

}  // namespace

std::string strip_ansi(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        char c = s[i];
        if (c != '\x1b') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= n) break;
        char next = s[i + 1];
        if (next == '[') {
            std::size_t j = i + 2;
            while (j < n && !(static_cast<unsigned char>(s[j]) >= 0x40 && static_cast<unsigned char>(s[j]) <= 0x7E)) ++j;
            i = j < n ? j + 1 : n;
        } else if (next == ']') {
            std::size_t j = i + 2;
            while (j < n) {
                if (s[j] == '\x07') {
                    ++j;
                    break;
                }
                if (s[j] == '\x1b') {
                    if (j + 1 < n && s[j + 1] == '\\') j += 2;
                    else ++j;  // the character after it is read as ordinary input
                    break;
                }
                ++j;
            }
            i = j;
        } else {
            ++i;  // drop the ESC; the next character is ordinary input
        }
    }
    return out;
}

std::optional<std::string> json_text(const Json* v) {
    if (!v || v->is_null() || v->is_array()) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
    if (v->is_number()) return v->dump();
    if (v->is_string()) return v->get<std::string>();
    for (const char* k : {"message", "error", "detail", "text", "content"})
        if (auto t = json_text(member(v, k)); t && !t->empty()) return t;
    return std::nullopt;
}

std::string clip(std::string_view t, std::size_t max) {
    std::vector<std::string> words;
    auto starts = char_starts(t);
    std::string cur;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        if (space_at(t, starts[k])) {
            if (!cur.empty()) words.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += t.substr(starts[k], starts[k + 1] - starts[k]);
        }
    }
    if (!cur.empty()) words.push_back(std::move(cur));
    bool cut = false;
    std::string out = take_chars(join(words, " "), max, cut);
    if (cut) out += ELLIPSIS;
    return out;
}

std::string truncate_event(std::string_view t) {
    bool cut = false;
    std::string out = take_chars(t, 240, cut);
    if (cut) out += ELLIPSIS;
    return out;
}

std::vector<std::string> wrap_human_line(std::string_view t) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (true) {
        std::size_t nl = t.find('\n', pos);
        std::string piece(t.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        while (true) {
            auto starts = char_starts(piece);
            if (starts.size() - 1 <= WRAP) break;
            std::size_t head_end = starts[WRAP];
            std::size_t brk = head_end;
            for (std::size_t k = WRAP; k-- > 1;)
                if (space_at(piece, starts[k])) {
                    brk = starts[k];
                    break;
                }
            out.push_back(rtrim(std::string_view(piece).substr(0, brk)));
            piece = std::string(ltrim(std::string_view(piece).substr(brk)));
        }
        out.push_back(piece);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return out;
}

void push_role_line(std::vector<std::string>& lines, const std::string& prefix, const std::string& role, std::string_view t) {
    t = text::trim(t);
    if (t.empty()) return;
    if (role == "user")
        for (auto tag : {"<command-message>", "<command-name>", "<local-command-caveat>", "<bash-input>", "<bash-stdout>",
                         "<bash-stderr>", "<system-reminder>"})
            if (t.starts_with(tag)) return;
    lines.push_back(prefix + role + ": " + std::string(t));
}

std::string tool_result_preview(const Json* content) {
    if (!content) return "";
    if (content->is_string()) return content->get<std::string>();
    if (!content->is_array()) return "";
    std::vector<std::string> parts;
    for (const auto& el : *content) {
        const std::string* s = el.is_string() ? el.get_ptr<const std::string*>() : str_member(&el, "text");
        if (!s) continue;
        auto trimmed = text::trim(*s);
        if (!trimmed.empty()) parts.emplace_back(trimmed);
    }
    return join(parts, " \u00B7 ");
}

void collect_tool_names(const Json* value, std::vector<std::string>& names) {
    if (!value || value->is_null() || value->is_boolean() || value->is_number()) return;
    if (value->is_string()) {
        names.push_back(value->get<std::string>());
        return;
    }
    if (value->is_object()) {
        auto t = json_text(member(value, "name"));
        if (!t) t = json_text(member(value, "tool_name"));
        if (t) names.push_back(*t);
        return;
    }
    for (const auto& el : *value) {
        auto t = json_text(member(&el, "name"));
        if (!t) t = json_text(member(&el, "tool_name"));
        if (!t) {
            const Json* f = member(&el, "function");
            if (f && f->is_object()) t = json_text(member(f, "name"));
        }
        if (!t && el.is_string()) t = el.get<std::string>();
        if (t) names.push_back(*t);
    }
}

std::optional<std::string> format_agy_event_by_kind(std::string_view kind, const Json& v) {
    std::string result;
    if (kind == "init") {
        const Json* data = member(&v, "data");
        if (data && !data->is_object()) data = nullptr;
        const Json* sess = member(data, "conversation_id");
        if (!sess) sess = member(&v, "conversation_id");
        if (!sess) sess = member(&v, "session_id");
        std::string session = sess && sess->is_string() && !sess->get_ref<const std::string&>().empty() ? sess->get<std::string>() : "?";
        const Json* model = data && data->contains("model") ? member(data, "model") : member(&v, "model");
        result = "session: " + session;
        if (model && model->is_string() && !model->get_ref<const std::string&>().empty()) result += " model: " + model->get<std::string>();
    } else if (kind == "tool" || kind == "tools" || kind == "tool_use") {
        std::vector<std::string> names;
        collect_tool_names(member(&v, "tools"), names);
        collect_tool_names(member(&v, "tool_calls"), names);
        auto t = json_text(member(&v, "name"));
        if (!t) t = json_text(member(&v, "tool_name"));
        if (t) names.push_back(*t);
        std::vector<std::string> kept;
        for (auto& n : names) {
            if (n.empty()) continue;
            if (!kept.empty() && kept.back() == n) continue;
            kept.push_back(std::move(n));
        }
        result = kept.empty() ? "[tool]" : "[tool] " + join(kept, ", ");
    } else if (kind == "error") {
        auto t = json_text(member(&v, "error"));
        if (!t) t = json_text(member(&v, "message"));
        result = "error: " + t.value_or("unknown");
    } else if (kind == "result") {
        const Json* r = v.is_object() && v.contains("result") ? member(&v, "result") : &v;
        std::string status = json_text(member(r, "status")).value_or("done");
        if (auto e = json_text(member(r, "error")); e && *e != "None") result = "error: " + *e;
        else if (auto resp = json_text(member(r, "response")); resp && *resp != "None") result = *resp;
        else result = status;
    } else if (kind == "step_update") {
        const Json* s = v.is_object() && v.contains("step_update") ? member(&v, "step_update") : &v;
        std::string step_type = json_text(member(s, "step_type")).value_or("");
        std::optional<std::string> t = json_text(member(s, "text_delta"));
        if (!t) t = json_text(member(s, "text"));
        if (!t) t = json_text(member(s, "content"));
        std::string body = t.value_or("");
        if (one_of(step_type, {"thought", "thinking", "planning"})) result = body.empty() ? "" : "thinking: " + body;
        else if (step_type == "user_input") result = body.empty() ? "" : "user: " + body;
        else if (step_type == "agent_response") result = body.empty() ? "" : "assistant: " + body;
        else if (json_text(member(s, "state")) == std::optional<std::string>("ACTIVE") && body.empty()) {
            auto name = json_text(member(s, "tool_name"));
            if (!name) name = json_text(member(s, "name"));
            result = "[tool] " + name.value_or(step_type);
        } else {
            result = body;
        }
    } else {
        return std::nullopt;
    }
    if (result.empty()) return std::nullopt;
    return result;
}

std::string humanize_transcript(std::string_view input) {
    std::vector<std::string> out;
    std::string pending;
    std::size_t pos = 0;
    while (pos < input.size()) {
        std::size_t nl = input.find('\n', pos);
        std::string_view line = input.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = nl == std::string_view::npos ? input.size() : nl + 1;

        std::string stripped = strip_ansi(line);
        std::string s(text::trim(stripped));
        if (s.empty() && pending.empty()) continue;
        std::string candidate = !pending.empty() && !s.empty() ? pending + "\n" + s : pending.empty() ? s : pending;
        if (auto v = parse_one(candidate)) {
            pending.clear();
            render(*v, out);
            continue;
        }
        std::string_view lead = ltrim(candidate);
        if (lead.starts_with("{") || lead.starts_with("[")) {
            pending = std::move(candidate);
            if (pending.size() > PENDING_LIMIT) {
                out.push_back("[truncated event] " + truncate_event(pending));
                pending.clear();
            }
            continue;
        }
        if (s.find("\\n") != std::string::npos || s.find("\\\"") != std::string::npos) {
            if (auto decoded = parse_one("\"" + s + "\""); decoded && decoded->is_string()) s = decoded->get<std::string>();
        }
        append_wrapped(out, s);
    }
    if (!pending.empty()) out.push_back("[truncated event] " + truncate_event(pending));
    return join(out, "\n");
}

}  // namespace hoc::run_detail
