#include "mcp_aggregator/bus_injection.hpp"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <reader/control_plane.hpp>

#include "http/message.hpp"
#include "http/text.hpp"
#include "mcp_aggregator/run_resolution.hpp"

namespace hy::web::mcp {

namespace {

// The tag that makes derived nonces of this bus protocol differ from any
// other digest of a run id.
constexpr std::string_view NONCE_TAG = "halcyra-bus-injection/1\n";

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
}

// Decodes one UTF-8 scalar at `i` (input already valid), advancing `i`.
std::uint32_t next_scalar(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return cp;
}

}  // namespace

bool valid_injection_nonce(std::string_view s) {
    if (s.empty() || s.size() > 256 || !alnum(s[0])) return false;
    for (char c : s) {
        if (alnum(c)) continue;
        if (std::string_view("+-./:=_").find(c) == std::string_view::npos) return false;
    }
    return true;
}

std::string derived_nonce(std::string_view run_id) {
    std::string input(NONCE_TAG);
    input += run_id;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    static const char* HEX = "0123456789abcdef";
    std::string out = "hybus-";
    for (int i = 0; i < 12; ++i) {
        out.push_back(HEX[digest[i] >> 4]);
        out.push_back(HEX[digest[i] & 15]);
    }
    return out;
}

std::string one_line(std::string_view text) {
    std::string valid = http::lossy_utf8(text);
    std::string out;
    std::size_t i = 0;
    for (int count = 0; count < 128 && i < valid.size(); ++count) {
        std::size_t start = i;
        std::uint32_t cp = next_scalar(valid, i);
        if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) out.push_back(' ');
        else out.append(valid, start, i - start);
    }
    std::string trimmed(text::trim(out));
    return trimmed.empty() ? "unknown" : trimmed;
}

std::optional<std::string> first_text(const Json& value, const std::vector<const char*>& keys) {
    if (!value.is_object()) return std::nullopt;
    for (const char* k : keys) {
        auto it = value.find(k);
        if (it == value.end() || !it->is_string()) continue;
        const auto& s = it->get_ref<const std::string&>();
        if (text::trim(s).empty()) return std::nullopt;
        return s;
    }
    return std::nullopt;
}

std::optional<PendingEnvelope> pending_from_receipt(const Json& receipt) {
    if (!receipt.is_object()) return std::nullopt;
    auto id = receipt.find("message_id");
    if (id == receipt.end() || !id->is_string() || !bus::safe_id(id->get_ref<const std::string&>())) return std::nullopt;
    PendingEnvelope p;
    p.message_id = id->get<std::string>();
    auto text = receipt.find("text");
    bool has_text = text != receipt.end() && text->is_string();
    std::optional<std::string> sender = first_text(receipt, {"from", "sender", "source", "role"});
    if (!sender && has_text) {
        auto inner = Json::parse(text->get_ref<const std::string&>(), nullptr, false);
        if (!inner.is_discarded()) sender = first_text(inner, {"source", "from", "sender", "role"});
    }
    if (!sender) {
        auto prov = receipt.find("provider");
        if (prov != receipt.end() && prov->is_string()) sender = prov->get<std::string>();
    }
    p.sender = sender ? one_line(*sender) : "unknown";
    if (has_text) p.text = text->get<std::string>();
    return p;
}

std::string bus_block(const PendingEnvelope& m, std::string_view nonce) {
    std::string body = m.text;
    replace_all(body, "[/halcyra-bus]", "[/halcyra-bus.]");
    replace_all(body, "[halcyra-bus", "[halcyra-bus.");
    std::string out = "[halcyra-bus nonce=" + std::string(nonce) + "]\n";
    out += "message_id=" + m.message_id + "\n";
    out += "from=" + one_line(m.sender) + "\n";
    out += body + "\n";
    out += "[/halcyra-bus]";
    return out;
}

void append_bus_text(Json& result, const std::string& text) {
    if (!result.is_object()) return;
    Json item = {{"type", "text"}, {"text", text}};
    auto it = result.find("content");
    if (it == result.end()) result["content"] = Json::array({item});
    else if (it->is_array()) it->push_back(item);
}

std::optional<std::vector<PendingEnvelope>> CliEnvelopeStore::receive_pending(const std::string& run_id) {
    if (!bus::safe_id(run_id)) return std::nullopt;
    auto ran = bus::run_cli(tool_, {"message", "--run-id", run_id, "--receive", "--json"});
    auto* out = std::get_if<bus::CliOutput>(&ran);
    if (!out || out->exit_code != 0 || !http::valid_utf8(out->out)) return std::nullopt;
    auto doc = Json::parse(text::trim(out->out), nullptr, false);
    if (!doc.is_array()) return std::nullopt;
    std::vector<PendingEnvelope> list;
    for (const auto& r : doc)
        if (auto p = pending_from_receipt(r)) list.push_back(std::move(*p));
    return list;
}

bool CliEnvelopeStore::mark_context_injected(const std::string& message_id, const std::string& nonce) {
    if (!bus::safe_id(message_id) || !valid_injection_nonce(nonce)) return false;
    auto ran = bus::run_cli(tool_, {"message", "--mark-context-injected", message_id, "--nonce", nonce, "--json"});
    auto* out = std::get_if<bus::CliOutput>(&ran);
    if (!out || out->exit_code != 0 || !http::valid_utf8(out->out)) return false;
    auto doc = Json::parse(text::trim(out->out), nullptr, false);
    if (!doc.is_object()) return false;
    return doc.value("delivery_state", Json()) == "context_injected" && doc.value("context_injected_nonce", Json()) == nonce;
}

namespace {

Json* decoration_target(const Json& request, Json& response) {
    auto result_of = [](Json& reply) -> Json* {
        auto r = reply.find("result");
        if (r == reply.end() || !r->is_object()) return nullptr;
        auto c = r->find("content");
        if (c != r->end() && !c->is_array()) return nullptr;
        return &*r;
    };
    if (request.is_object()) {
        if (request.value("method", Json()) != "tools/call" || !response.is_object()) return nullptr;
        return result_of(response);
    }
    if (!request.is_array() || !response.is_array() || response.empty()) return nullptr;
    Json* target = nullptr;
    for (const auto& req : request) {
        if (!req.is_object() || req.value("method", Json()) != "tools/call") continue;
        auto id = req.find("id");
        if (id == req.end() || id->is_null()) continue;
        for (auto it = response.rbegin(); it != response.rend(); ++it) {
            if (!it->is_object() || !it->contains("id") || (*it)["id"] != *id) continue;
            if (Json* t = result_of(*it)) target = t;
            break;
        }
    }
    return target;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

void EnvelopeGate::decorate(const std::filesystem::path& root, const std::optional<std::string>& run_id,
                            const Json& request, Json& response) {
    if (!run_id || !control::reader::is_safe_run_id(*run_id)) return;
    auto meta = read_meta(root / "runtime_runs" / *run_id / "meta.json");
    if (!meta) return;
    std::string nonce;
    auto n = meta->is_object() ? meta->find("context_injection_nonce") : meta->end();
    if (meta->is_object() && n != meta->end() && n->is_string()) {
        nonce = n->get<std::string>();
        if (!valid_injection_nonce(nonce)) return;
    } else {
        nonce = derived_nonce(*run_id);
    }
    std::optional<timespec> bus_time;
    struct stat st {};
    if (::stat((root / "messages").c_str(), &st) == 0) bus_time = st.st_mtim;
    Json* target = decoration_target(request, response);
    if (!target) return;

    std::shared_ptr<std::mutex> run_lock;
    {
        std::lock_guard lock(run_locks_lock_);
        auto& slot = run_locks_[*run_id];
        if (!slot) slot = std::make_shared<std::mutex>();
        run_lock = slot;
    }
    // A decoration of the same run already running holds the store; this
    // reply goes out undecorated rather than waiting behind its children, and
    // whatever is pending reaches the agent with its next tool call.
    std::unique_lock held(*run_lock, std::try_to_lock);
    if (!held.owns_lock()) return;
    if (bus_time) {
        std::lock_guard lock(seen_lock_);
        auto it = bus_seen_.find(*run_id);
        if (it != bus_seen_.end() && same_time(it->second, *bus_time)) return;
    }
    auto pending = store_->receive_pending(*run_id);
    if (!pending) return;
    if (pending->empty()) {
        if (bus_time) {
            std::lock_guard lock(seen_lock_);
            bus_seen_[*run_id] = *bus_time;
        }
        return;
    }
    std::vector<const PendingEnvelope*> shown;
    std::set<std::string> in_list;
    for (const auto& p : *pending) {
        if (!bus::safe_id(p.message_id) || !in_list.insert(p.message_id).second) continue;
        {
            std::lock_guard lock(delivered_lock_);
            if (!delivered_.insert(p.message_id).second) continue;
        }
        if (store_->mark_context_injected(p.message_id, nonce)) {
            shown.push_back(&p);
        } else {
            std::lock_guard lock(delivered_lock_);
            delivered_.erase(p.message_id);
        }
    }
    if (shown.empty()) return;
    std::string text;
    for (const auto* p : shown) {
        if (!text.empty()) text += "\n";
        text += bus_block(*p, nonce);
    }
    append_bus_text(*target, text);
}

}  // namespace hy::web::mcp
