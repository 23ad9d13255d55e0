#include "dispatch/claim.hpp"

#include <sys/stat.h>

#include <set>

#include <boost/asio/ip/address.hpp>
#include <nlohmann/json.hpp>
#include <platform/child_process.hpp>
#include <platform/environment.hpp>

#include "control/json_answer.hpp"
#include "scaffold/timeout_setting.hpp"

namespace hy::web::dispatch {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t CLAIM_LIMIT = 65536;
constexpr std::size_t REJECTION_LIMIT = 4096;
constexpr const char* WRITER_MODULE = "halcyra_core.dispatch.claims";
constexpr const char* BOOTSTRAP =
    "import sys, runpy; from pathlib import Path; root = Path(sys.argv[1]); sys.path[:0] = [str(root / "
    "'halcyra-core'), str(root / 'python-site')]; runpy.run_module('halcyra_core.dispatch.claims', "
    "run_name='__main__')";
constexpr const char* TIMEOUT_VAR = "HALCYRA_CLAIM_WRITER_TIMEOUT_SECS";

std::chrono::milliseconds writer_timeout() { return timeout_setting(TIMEOUT_VAR, 30); }

bool visible_ascii(std::string_view s) {
    for (unsigned char c : s) {
        if ((c < 32 || c > 126) && c != '\t') return false;
    }
    return true;
}

std::string_view strip(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<json> parse(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

bool has_control(const std::string& s) {
    // C0 and DEL bytes, and C1 characters (U+0080..U+009F: C2 80..C2 9F).
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;
    }
    return false;
}

// A rejection record read strictly: exactly "status" and "error", strings.
std::optional<std::string> showable_rejection(const std::string& out) {
    if (out.size() > REJECTION_LIMIT) return std::nullopt;
    std::set<std::string> keys;
    bool repeated = false;
    json doc;
    try {
        doc = json::parse(out, [&](int depth, json::parse_event_t event, json& parsed) {
            if (depth == 1 && event == json::parse_event_t::key && !keys.insert(parsed.get<std::string>()).second) {
                repeated = true;
            }
            return true;
        });
    } catch (const json::exception&) {
        return std::nullopt;
    }
    std::string status, error;
    if (doc.is_object()) {
        if (repeated || doc.size() != 2 || !doc.contains("status") || !doc.contains("error")) return std::nullopt;
        if (!doc["status"].is_string() || !doc["error"].is_string()) return std::nullopt;
        status = doc["status"];
        error = doc["error"];
    } else if (doc.is_array() && doc.size() == 2 && doc[0].is_string() && doc[1].is_string()) {
        status = doc[0];
        error = doc[1];
    } else {
        return std::nullopt;
    }
    if (status != "rejected" || strip(error).empty() || has_control(error)) return std::nullopt;
    return error;
}

bool acknowledged(const json& doc) {
    if (!doc.is_object()) return false;
    const std::pair<const char*, const char*> want[] = {{"status", "claim_received"},
                                                        {"marker", "[~]"},
                                                        {"verification", "unverified"},
                                                        {"writer", WRITER_MODULE}};
    for (const auto& [k, v] : want) {
        auto it = doc.find(k);
        if (it == doc.end() || !it->is_string() || it->get<std::string>() != v) return false;
    }
    return true;
}

}  // namespace

http::Response error(int status, const std::string& message) {
    nlohmann::ordered_json j;
    j["error"] = message;
    j["status"] = "rejected";
    auto r = http::Response::json(status, j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    r.set("Cache-Control", "no-store");
    return r;
}

bool loopback_peer(std::string_view peer) {
    boost::system::error_code ec;
    auto addr = boost::asio::ip::make_address(std::string(peer), ec);
    if (ec) return false;
    if (addr.is_v4()) return addr.to_v4().to_bytes()[0] == 127;
    auto v6 = addr.to_v6();
    if (v6.is_v4_mapped()) return v6.to_bytes()[12] == 127;
    return v6.is_loopback();
}

std::variant<fs::path, std::string> generation_python() {
    std::string candidate;
    auto py = hy::platform::process_env("HALCYRA_PYTHON");
    auto root = hy::platform::process_env("HALCYRA_RUNTIME_ROOT");
    if (py && !py->empty()) {
        candidate = *py;
    } else if (root && !root->empty()) {
        candidate = *root + (root->back() == '/' ? "" : "/") + "bin/python3";
    } else {
        return std::string("generation Python is unavailable");
    }
    if (candidate.front() != '/') return std::string("generation Python must be absolute");
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string("generation Python is unavailable");
    if ((st.st_mode & 0111) == 0) return std::string("generation Python is not executable");
    return fs::path(candidate);
}

http::Response receive_claim(http::Request& req) {
    bool local = !req.peer.empty() && loopback_peer(req.peer);
    auto site = req.header("Sec-Fetch-Site");
    if (!local || req.header("Origin") || (site && *site != "none")) {
        return error(403, "claim transport requires a local headless peer");
    }
    auto type = req.header("Content-Type");
    if (!type || !visible_ascii(*type) || strip(type->substr(0, type->find(';'))) != "application/json") {
        return error(415, "claim body must be JSON");
    }
    if (req.body.size() > CLAIM_LIMIT) return error(413, "claim body exceeds the limit");
    auto claim = parse(req.body);
    if (!claim || !claim->is_object()) return error(400, "claim body must be a JSON object");
    auto python = generation_python();
    if (auto* why = std::get_if<std::string>(&python)) return error(503, *why);

    hy::platform::ChildSpec invocation;
    invocation.program = std::get<fs::path>(python).string();
    auto runtime_root = hy::platform::process_env("HALCYRA_RUNTIME_ROOT");
    if (!runtime_root || runtime_root->empty()) {
        invocation.args = {"-I", "-m", WRITER_MODULE};
    } else {
        std::error_code ec;
        if (runtime_root->front() != '/' || !fs::is_directory(fs::path(*runtime_root) / "halcyra-core", ec)) {
            return error(503, "canonical writer generation is unavailable");
        }
        invocation.args = {"-I", "-c", BOOTSTRAP, *runtime_root};
    }
    auto env = hy::platform::current_environment();
    env.erase("PYTHONPATH");
    env.erase("PYTHONHOME");
    invocation.environment = std::move(env);
    invocation.stdin_data = req.body;
    invocation.timeout = writer_timeout();
    invocation.label = "canonical claim writer";
    invocation.stdout_limit = CLAIM_LIMIT;
    invocation.stderr_limit = 4096;  // read only to drain it
    invocation.keep = hy::platform::OutputKeep::Oldest;
    invocation.kill_grace = std::chrono::milliseconds(500);
    invocation.contain_descendants = true;
    auto run = hy::platform::run_bounded(invocation);
    if (!run) return error(503, "canonical writer is unavailable");
    if (run->timed_out) return error(504, "canonical writer timed out; inspect receipts before retrying");
    bool stdout_over = run->stdout_bytes.size() >= CLAIM_LIMIT && run->output_truncated;
    if (stdout_over) return error(502, "canonical writer transport failed");
    if (run->clean && run->termination_status == 2) {
        if (auto shown = showable_rejection(run->stdout_bytes)) return error(400, *shown);
        return error(400, "canonical writer rejected the claim");
    }
    if (run->clean && run->termination_status == 0) {
        auto ack = parse(run->stdout_bytes);
        if (ack && acknowledged(*ack)) {
            auto r = control::json_answer(202, *ack);
            r.set("Cache-Control", "no-store");
            return r;
        }
    }
    return error(502, "canonical writer did not acknowledge an unverified claim");
}

}  // namespace hy::web::dispatch
