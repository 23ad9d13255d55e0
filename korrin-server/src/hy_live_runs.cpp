#include "hy_live_runs.hpp"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <toml++/toml.h>

#include "data/event.hpp"
#include "plugin_requests.hpp"

namespace korrin::hy_live_runs {

namespace {

using json = nlohmann::ordered_json;

std::string trim(std::string_view s) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

struct Url {
    CURLU* h = curl_url();
    ~Url() { curl_url_cleanup(h); }
    Url() = default;
    Url(const Url&) = delete;
    Url& operator=(const Url&) = delete;
    std::optional<std::string> get(CURLUPart part) const {
        char* v = nullptr;
        if (curl_url_get(h, part, &v, 0) != CURLUE_OK || v == nullptr) return std::nullopt;
        std::string out(v);
        curl_free(v);
        return out;
    }
};

// Every field of a run, checked for its type; a wrong type fails the state.
Result<LiveRunCard, std::string> run_from_json(const json& run) {
    if (!run.is_object()) return Err(std::string("a run is not an object"));
    LiveRunCard c;
    auto text = [&](const char* key, std::string& out, bool required) -> std::optional<std::string> {
        auto it = run.find(key);
        if (it == run.end()) {
            if (required) return std::string("missing field `") + key + "`";
            return std::nullopt;
        }
        if (!it->is_string()) return std::string("invalid type for `") + key + "`: expected a string";
        out = it->get<std::string>();
        return std::nullopt;
    };
    auto optional_text = [&](const char* key, std::optional<std::string>& out) -> std::optional<std::string> {
        auto it = run.find(key);
        if (it == run.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) return std::string("invalid type for `") + key + "`: expected a string";
        out = it->get<std::string>();
        return std::nullopt;
    };
    for (auto [key, out, required] :
         {std::tuple<const char*, std::string*, bool>{"run_id", &c.run_id, true},
          {"agent", &c.agent, false}, {"skill", &c.skill, false}, {"mode", &c.mode, false},
          {"root", &c.root, false}, {"operator_session", &c.operator_session, false},
          {"health", &c.health, false}, {"execution_state", &c.execution_state, false},
          {"proof_state", &c.proof_state, false}, {"delivery_state", &c.delivery_state, false},
          {"started_at", &c.started_at, false}}) {
        if (auto e = text(key, *out, required)) return Err(*e);
    }
    for (auto [key, out] : {std::pair<const char*, std::optional<std::string>*>{"workspace_title", &c.workspace_title},
                            {"task_title", &c.task_title}, {"plan_title", &c.plan_title}}) {
        if (auto e = optional_text(key, *out)) return Err(*e);
    }
    if (auto it = run.find("worker_pid"); it != run.end() && !it->is_null()) {
        if (!it->is_number_integer()) return Err(std::string("invalid type for `worker_pid`: expected an integer"));
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return Err(std::string("invalid value for `worker_pid`: out of range"));
        }
        c.worker_pid = it->get<std::int64_t>();
    }
    c.repo = repo_from_root(c.root);
    return c;
}

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    // Returning less than was given ends the transfer with an error.
    if (body->size() + n > MAX_BODY_BYTES) return 0;
    body->append(data, n);
    return n;
}

}  // namespace

std::string LiveRunsSnapshot::payload() const {
    json o;
    o["schema"] = SCHEMA;
    if (server_url) o["server_url"] = *server_url;
    if (available) o["available"] = *available;
    json runs_json = json::array();
    for (const auto& c : runs) {
        json r;
        r["run_id"] = c.run_id;
        r["agent"] = c.agent;
        r["skill"] = c.skill;
        r["mode"] = c.mode;
        r["root"] = c.root;
        r["repo"] = c.repo;
        if (c.workspace_title) r["workspace_title"] = *c.workspace_title;
        if (c.task_title) r["task_title"] = *c.task_title;
        if (c.plan_title) r["plan_title"] = *c.plan_title;
        r["operator_session"] = c.operator_session;
        r["health"] = c.health;
        r["execution_state"] = c.execution_state;
        r["proof_state"] = c.proof_state;
        r["delivery_state"] = c.delivery_state;
        r["started_at"] = c.started_at;
        if (c.worker_pid) r["worker_pid"] = *c.worker_pid;
        if (!c.census_bucket.empty()) r["census_bucket"] = c.census_bucket;
        runs_json.push_back(std::move(r));
    }
    o["runs"] = std::move(runs_json);
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> nonempty_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    std::string t = trim(v);
    if (t.empty()) return std::nullopt;
    return t;
}

Text validate_server_origin(std::string_view text, std::string_view label) {
    Url url;
    const std::string s(text);
    if (auto rc = curl_url_set(url.h, CURLUPART_URL, s.c_str(), 0); rc != CURLUE_OK) {
        return Err("invalid " + std::string(label) + ": " + curl_url_strerror(rc));
    }
    const auto scheme = url.get(CURLUPART_SCHEME);
    const auto host = url.get(CURLUPART_HOST);
    const auto path = url.get(CURLUPART_PATH);
    const bool ok = scheme && (*scheme == "http" || *scheme == "https") && host && !host->empty() &&
                    !url.get(CURLUPART_USER) && !url.get(CURLUPART_PASSWORD) && (!path || *path == "/" || path->empty()) &&
                    !url.get(CURLUPART_QUERY) && !url.get(CURLUPART_FRAGMENT);
    if (!ok) {
        return Err("invalid " + std::string(label) +
                   ": expected an HTTP(S) origin without credentials, path, query, or fragment");
    }
    curl_url_set(url.h, CURLUPART_PATH, "/", 0);
    auto out = url.get(CURLUPART_URL);
    if (!out) return Err("invalid " + std::string(label) + ": cannot be written back");
    return *out;
}

std::filesystem::path settings_file_path() {
    namespace fs = std::filesystem;
    if (auto xdg = nonempty_env("XDG_CONFIG_HOME")) {
        fs::path base = *xdg;
        if (auto home = nonempty_env("HOME")) {
            if (*xdg == "~") {
                base = *home;
            } else if (xdg->rfind("~/", 0) == 0) {
                base = fs::path(*home) / xdg->substr(2);
            }
        }
        return base / "halcyra" / "config.toml";
    }
    return fs::path(nonempty_env("HOME").value_or(".")) / ".config" / "halcyra" / "config.toml";
}

Text origin_from_settings(std::string_view toml_text, const std::filesystem::path& path) {
    auto invalid = [&](const std::string& why) { return Err("invalid Halcyra settings at " + path.string() + ": " + why); };
    toml::table doc;
    try {
        doc = toml::parse(toml_text);
    } catch (const toml::parse_error& e) {
        return invalid(std::string(e.description()));
    }
    const toml::node* server = doc.get("server");
    if (server == nullptr) return std::string("http://127.0.0.1:3024");
    const toml::table* table = server->as_table();
    if (table == nullptr) return invalid("`server` is not a table");
    std::string bind_host = "127.0.0.1";
    std::int64_t port = 3024;
    std::string public_url;
    for (const auto& [key, value] : *table) {
        if (key == "bind_host") {
            if (!value.is_string()) return invalid("`server.bind_host` is not a string");
            bind_host = *value.value<std::string>();
        } else if (key == "port") {
            auto p = value.value<std::int64_t>();
            if (!value.is_integer() || !p || *p < 0 || *p > 65535) return invalid("`server.port` is not a port number");
            port = *p;
        } else if (key == "public_url") {
            if (!value.is_string()) return invalid("`server.public_url` is not a string");
            public_url = *value.value<std::string>();
        } else {
            return invalid("unknown field `" + std::string(key.str()) + "` in `server`");
        }
    }
    if (auto u = trim(public_url); !u.empty()) return u;
    const std::string host = trim(bind_host);
    const bool bracketed = !host.empty() && host.front() == '[' && host.back() == ']';
    if (host.find(':') != std::string::npos && !bracketed) return "http://[" + host + "]:" + std::to_string(port);
    return "http://" + host + ":" + std::to_string(port);
}

Text resolve_origin() {
    if (auto env = nonempty_env("HY_SERVER_URL")) return validate_server_origin(*env, "HY_SERVER_URL");
    const auto path = settings_file_path();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return validate_server_origin("http://127.0.0.1:3024", "Halcyra default");
    if (!std::filesystem::is_regular_file(path, ec) || ec) {
        return Err("cannot read Halcyra settings at " + path.string() + ": not a regular file");
    }
    if (std::filesystem::file_size(path, ec) > MAX_BODY_BYTES || ec) {
        return Err("cannot read Halcyra settings at " + path.string() + ": too large");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return Err("cannot read Halcyra settings at " + path.string() + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    auto origin = origin_from_settings(text.str(), path);
    if (!origin) return origin;
    return validate_server_origin(*origin, "server.public_url");
}

std::string repo_from_root(std::string_view root) {
    std::vector<std::string> parts;
    for (const auto& p : std::filesystem::path(std::string(root))) {
        std::string s = p.string();
        if (s.empty()) continue;
        parts.push_back(std::move(s));
    }
    if (parts.empty()) return {};
    if (parts.size() == 1) return parts.front();
    auto is_date = [](const std::string& s) {
        if (s.size() != 9 || s[4] != '_') return false;
        for (std::size_t i = 0; i < 9; ++i) {
            if (i != 4 && (s[i] < '0' || s[i] > '9')) return false;
        }
        return true;
    };
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (is_date(parts[i])) return parts[i - 1];
    }
    return parts.back();
}

std::vector<LiveRunCard> cards_for_bucket(std::vector<LiveRunCard> runs, const std::string& bucket) {
    for (auto& r : runs) r.census_bucket = bucket;
    std::stable_sort(runs.begin(), runs.end(), [](const LiveRunCard& a, const LiveRunCard& b) { return a.run_id < b.run_id; });
    return runs;
}

Result<std::vector<LiveRunCard>, std::string> parse_control_state(std::string_view body) {
    auto invalid = [](const std::string& why) { return Err("invalid Halcyra control-state response: " + why); };
    json state;
    try {
        state = json::parse(body);
    } catch (const json::exception& e) {
        return invalid(e.what());
    }
    if (!state.is_object()) return invalid("expected an object");
    std::vector<LiveRunCard> out;
    for (auto [key, bucket, required] : {std::tuple<const char*, const char*, bool>{"active_runs", "current", true},
                                         {"stalled_runs", "stalled", false},
                                         {"recent_runs", "recent", false}}) {
        auto it = state.find(key);
        if (it == state.end()) {
            if (required) return invalid(std::string("missing field `") + key + "`");
            continue;
        }
        if (!it->is_array()) return invalid(std::string("invalid type for `") + key + "`: expected an array");
        std::vector<LiveRunCard> runs;
        for (const auto& r : *it) {
            auto card = run_from_json(r);
            if (!card) return invalid(card.error());
            runs.push_back(std::move(*card));
        }
        for (auto& c : cards_for_bucket(std::move(runs), bucket)) out.push_back(std::move(c));
    }
    return out;
}

Result<std::vector<LiveRunCard>, std::string> fetch_live_runs_from(const std::string& origin) {
    Url url;
    if (auto rc = curl_url_set(url.h, CURLUPART_URL, origin.c_str(), 0); rc != CURLUE_OK) {
        return Err(std::string("cannot build Halcyra control-state URL: ") + curl_url_strerror(rc));
    }
    if (auto rc = curl_url_set(url.h, CURLUPART_URL, "api/control/state", 0); rc != CURLUE_OK) {
        return Err(std::string("cannot build Halcyra control-state URL: ") + curl_url_strerror(rc));
    }
    const auto target = url.get(CURLUPART_URL);
    if (!target) return Err(std::string("cannot build Halcyra control-state URL: unreadable URL"));
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return Err(std::string("cannot build Halcyra Server request: no HTTP handle"));
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, target->c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(REQUEST_LIMIT.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc == CURLE_WRITE_ERROR) {
        return Err("cannot read Halcyra Server response: the body exceeds " + std::to_string(MAX_BODY_BYTES) + " bytes");
    }
    if (rc != CURLE_OK) return Err(std::string("Halcyra Server request failed: ") + curl_easy_strerror(rc));
    if (status < 200 || status > 299) {
        return Err("Halcyra Server returned HTTP " + std::to_string(status) + " for " + *target);
    }
    return parse_control_state(body);
}

std::optional<std::string> LiveRunsPoll::next_payload(
    const Result<std::pair<std::string, std::vector<LiveRunCard>>, std::string>& outcome) {
    LiveRunsSnapshot snapshot = LiveRunsSnapshot::unavailable();
    if (outcome) {
        std::string url = outcome->first;
        while (!url.empty() && url.back() == '/') url.pop_back();
        snapshot = LiveRunsSnapshot{url, std::nullopt, outcome->second};
        if (degraded_) spdlog::info("LIVE runs donor recovered");
        degraded_ = false;
    } else {
        if (!degraded_) spdlog::warn("LIVE runs donor degraded: {}", outcome.error());
        degraded_ = true;
    }
    std::string payload = snapshot.payload();
    if (last_payload_ && *last_payload_ == payload) return std::nullopt;
    last_payload_ = payload;
    return payload;
}

void LiveRunsPoll::pass(const ThreadSenders& senders) {
    Result<std::pair<std::string, std::vector<LiveRunCard>>, std::string> outcome = Err(std::string());
    if (auto origin = resolve_origin(); !origin) {
        outcome = Err(origin.error());
    } else if (auto cards = fetch_live_runs_from(*origin); !cards) {
        outcome = Err(cards.error());
    } else {
        outcome = std::pair<std::string, std::vector<LiveRunCard>>{*origin, std::move(*cards)};
    }
    if (auto payload = next_payload(outcome)) {
        plugin_requests::send_event(senders, std::nullopt, std::nullopt,
                                    Event{ev::CustomMessage{SCHEMA, std::move(*payload)}});
    }
}

}  // namespace korrin::hy_live_runs
