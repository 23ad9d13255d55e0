#include "mcp_aggregator/aggregator.hpp"

#include <future>

#include "main/cli.hpp"

namespace hy::web::mcp {

namespace {

bool listable_name(const Json& name) {
    if (!name.is_string()) return false;
    const auto& s = name.get_ref<const std::string&>();
    if (s.empty() || s.size() > 128) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool younger_than(SteadyClock::time_point at, std::chrono::milliseconds ttl) {
    auto age = SteadyClock::now() - at;
    if (age < SteadyClock::duration::zero()) age = SteadyClock::duration::zero();
    return age < ttl;
}

}  // namespace

Aggregator::Aggregator(std::vector<UpstreamSpec> upstreams, std::optional<std::chrono::milliseconds> tools_cache_ttl,
                       std::shared_ptr<UpstreamTransport> transport, std::shared_ptr<ProcessStarts> starts,
                       std::shared_ptr<EnvelopeStore> store)
    : upstreams_(std::move(upstreams)),
      tools_cache_ttl_(tools_cache_ttl.value_or(std::chrono::milliseconds(30'000))),
      transport_(std::move(transport)),
      resolver_(std::move(starts)),
      envelopes_(std::move(store)) {}

std::variant<std::optional<std::string>, UpstreamFault> Aggregator::ensure_session(const UpstreamSpec& upstream) {
    {
        std::lock_guard lock(sessions_lock_);
        auto it = sessions_.find(upstream.name);
        if (it != sessions_.end()) return std::optional<std::string>(it->second);
    }
    Json init = {{"jsonrpc", "2.0"},
                 {"id", take_id()},
                 {"method", "initialize"},
                 {"params",
                  {{"protocolVersion", "2025-03-26"},
                   {"capabilities", Json::object()},
                   {"clientInfo", {{"name", "hy-server"}, {"version", std::string(hub::VERSION)}}}}}};
    auto r = transport_->exchange(upstream, std::nullopt, init);
    if (auto* fault = std::get_if<UpstreamFault>(&r)) return *fault;
    auto& ex = std::get<UpstreamExchange>(r);
    if (!ex.reply.is_object() || !ex.reply.contains("result")) return UpstreamFault::BadResponse;
    if (ex.session_id) {
        std::lock_guard lock(sessions_lock_);
        sessions_[upstream.name] = *ex.session_id;
    }
    Json note = {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}};
    auto n = transport_->exchange(upstream, ex.session_id, note);
    if (std::holds_alternative<UpstreamFault>(n)) {
        clear_session(upstream.name);
        return UpstreamFault::Unreachable;
    }
    return ex.session_id;
}

std::variant<std::vector<Json>, UpstreamFault> Aggregator::fetch_tools(const UpstreamSpec& upstream) {
    auto s = ensure_session(upstream);
    if (auto* fault = std::get_if<UpstreamFault>(&s)) return *fault;
    Json req = {{"jsonrpc", "2.0"}, {"id", take_id()}, {"method", "tools/list"}, {"params", Json::object()}};
    auto r = transport_->exchange(upstream, std::get<0>(s), req);
    if (auto* fault = std::get_if<UpstreamFault>(&r)) return *fault;
    const Json& reply = std::get<UpstreamExchange>(r).reply;
    const Json* tools = nullptr;
    if (reply.is_object()) {
        auto res = reply.find("result");
        if (res != reply.end() && res->is_object()) {
            auto t = res->find("tools");
            if (t != res->end() && t->is_array()) tools = &*t;
        }
    }
    if (!tools) return UpstreamFault::BadResponse;
    std::vector<Json> out;
    for (const auto& tool : *tools) {
        if (!tool.is_object() || !tool.contains("name") || !listable_name(tool["name"])) continue;
        Json listed = tool;
        listed["name"] = upstream.name + "_" + tool["name"].get<std::string>();
        out.push_back(std::move(listed));
    }
    return out;
}

std::vector<Json> Aggregator::list_remote() {
    std::vector<std::optional<std::vector<Json>>> contribution(upstreams_.size());
    std::vector<std::size_t> stale;
    {
        std::lock_guard lock(cache_lock_);
        for (std::size_t i = 0; i < upstreams_.size(); ++i) {
            auto it = tool_cache_.find(upstreams_[i].name);
            if (it != tool_cache_.end()) {
                const auto& e = it->second;
                if (e.reachable && younger_than(e.fetched_at, tools_cache_ttl_)) {
                    contribution[i] = e.tools;
                    continue;
                }
                if (!e.reachable && younger_than(e.fetched_at, down_ttl_)) {
                    contribution[i] = std::vector<Json>{};
                    continue;
                }
            }
            stale.push_back(i);
        }
    }
    // Each fetch is bounded by its upstream's own exchange time-outs; the
    // listing waits for the slowest, not the sum.
    std::vector<std::future<std::variant<std::vector<Json>, UpstreamFault>>> fetches;
    for (std::size_t i : stale)
        fetches.push_back(std::async(std::launch::async, [this, i] { return fetch_tools(upstreams_[i]); }));
    std::vector<std::string> failed;
    {
        std::vector<std::variant<std::vector<Json>, UpstreamFault>> results;
        for (auto& f : fetches) results.push_back(f.get());
        std::lock_guard lock(cache_lock_);
        for (std::size_t k = 0; k < stale.size(); ++k) {
            const auto& up = upstreams_[stale[k]];
            if (auto* tools = std::get_if<std::vector<Json>>(&results[k])) {
                contribution[stale[k]] = *tools;
                tool_cache_[up.name] = {*tools, SteadyClock::now(), true};
            } else {
                contribution[stale[k]] = std::vector<Json>{};
                tool_cache_[up.name] = {{}, SteadyClock::now(), false};
                failed.push_back(up.name);
            }
        }
    }
    for (const auto& name : failed) clear_session(name);
    std::vector<Json> out;
    for (auto& c : contribution)
        if (c) out.insert(out.end(), c->begin(), c->end());
    return out;
}

std::variant<Json, CallFailure> Aggregator::call(const std::string& name, const Json& arguments) {
    const UpstreamSpec* chosen = nullptr;
    std::size_t best = 0;
    for (const auto& up : upstreams_) {
        std::string prefix = up.name + "_";
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && prefix.size() > best) {
            chosen = &up;
            best = prefix.size();
        }
    }
    if (!chosen) return CallFailure{InvalidParams{"unknown tool"}};
    auto r = call_upstream(*chosen, name.substr(best), arguments);
    if (auto* fault = std::get_if<UpstreamFault>(&r)) {
        remember_down(chosen->name);
        return CallFailure{UpstreamFailure{chosen->name, name, fault_reason(*fault)}};
    }
    return std::get<Json>(std::move(r));
}

std::variant<Json, UpstreamFault> Aggregator::call_upstream(const UpstreamSpec& upstream, const std::string& tool,
                                                            const Json& arguments) {
    auto s = ensure_session(upstream);
    if (auto* fault = std::get_if<UpstreamFault>(&s)) return *fault;
    Json req = {{"jsonrpc", "2.0"},
                {"id", take_id()},
                {"method", "tools/call"},
                {"params", {{"name", tool}, {"arguments", arguments}}}};
    auto r = transport_->exchange(upstream, std::get<0>(s), req);
    if (auto* fault = std::get_if<UpstreamFault>(&r)) return *fault;
    const Json& reply = std::get<UpstreamExchange>(r).reply;
    if (!reply.is_object() || reply.contains("error") || !reply.contains("result")) return UpstreamFault::BadResponse;
    return reply["result"];
}

void Aggregator::clear_session(const std::string& name) {
    std::lock_guard lock(sessions_lock_);
    sessions_.erase(name);
}

void Aggregator::remember_down(const std::string& name) {
    clear_session(name);
    std::lock_guard lock(cache_lock_);
    tool_cache_[name] = {{}, SteadyClock::now(), false};
}

}  // namespace hy::web::mcp
