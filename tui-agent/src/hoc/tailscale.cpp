#include <algorithm>
#include <cstdlib>
#include <set>

#include "hoc/bounded_file.hpp"
#include "hoc/config.hpp"
#include "hoc/fleet_health.hpp"
#include "json/parse.hpp"
#include "text/unicode.hpp"

namespace hoc {

namespace json = hy::control::json;
namespace text = hy::control::text;

std::string normalize_tailscale_name(std::string_view t) {
    t = text::trim(t);
    while (!t.empty() && t.back() == '.') t.remove_suffix(1);
    t = t.substr(0, t.find('.'));
    return text::ascii_lower(t);
}

std::string TailscalePeer::display_name(const std::string& key) const {
    if (!is_blank(host_name)) return std::string(text::trim(host_name));
    if (!is_blank(dns_name)) {
        std::string_view d = text::trim(dns_name);
        while (!d.empty() && d.back() == '.') d.remove_suffix(1);
        return std::string(d.substr(0, d.find('.')));
    }
    return key;
}

std::vector<std::string> TailscalePeer::match_keys(const std::string& key) const {
    std::set<std::string> keys{normalize_tailscale_name(key)};
    if (!is_blank(host_name)) keys.insert(normalize_tailscale_name(host_name));
    if (!is_blank(dns_name)) keys.insert(normalize_tailscale_name(dns_name));
    return {keys.begin(), keys.end()};
}

namespace {

std::string describe_err(const json::ReadError& e) { return e.to_string(); }

std::variant<TailscalePeer, std::string> read_peer(const json::Node& n) {
    const auto* obj = n.as_object();
    if (!obj) return describe_err(json::ReadError::invalid_type(json::describe(n), "struct TailscalePeer"));
    TailscalePeer p;
    std::set<std::string> seen;
    for (const auto& [k, v] : *obj) {
        if (k != "HostName" && k != "DNSName" && k != "Online" && k != "TailscaleIPs") continue;
        if (!seen.insert(k).second) return describe_err(json::ReadError::duplicate_field(k));
        if (k == "HostName" || k == "DNSName") {
            if (!v.as_string()) return describe_err(json::at(json::ReadError::invalid_type(json::describe(v), "a string"), k));
            (k == "HostName" ? p.host_name : p.dns_name) = *v.as_string();
        } else if (k == "Online") {
            if (v.is_null()) continue;
            const bool* b = std::get_if<bool>(&v.value);
            if (!b) return describe_err(json::at(json::ReadError::invalid_type(json::describe(v), "a boolean"), k));
            p.online = *b;
        } else {
            const auto* arr = v.as_array();
            if (!arr) return describe_err(json::at(json::ReadError::invalid_type(json::describe(v), "a sequence"), k));
            for (const auto& ip : *arr) {
                if (!ip.as_string()) return describe_err(json::at(json::ReadError::invalid_type(json::describe(ip), "a string"), k));
                p.tailscale_ips.push_back(*ip.as_string());
            }
        }
    }
    return p;
}

}  // namespace

std::variant<TailscaleStatus, std::string> read_tailscale_status(std::string_view t) {
    auto doc = json::parse_document(t);
    if (!doc) return doc.error().to_string();
    const auto* obj = doc->as_object();
    if (!obj) return describe_err(json::ReadError::invalid_type(json::describe(*doc), "struct TailscaleStatus"));
    TailscaleStatus st;
    bool seen = false;
    for (const auto& [k, v] : *obj) {
        if (k != "Peer") continue;
        if (seen) return describe_err(json::ReadError::duplicate_field("Peer"));
        seen = true;
        const auto* peers = v.as_object();
        if (!peers) return describe_err(json::at(json::ReadError::invalid_type(json::describe(v), "a map"), k));
        for (const auto& [pk, pv] : *peers) {
            auto p = read_peer(pv);
            if (auto* e = std::get_if<std::string>(&p)) return *e;
            st.peers[pk] = std::get<TailscalePeer>(p);
        }
    }
    return st;
}

std::vector<std::string> dedupe_preserving_order(const std::vector<std::string>& texts) {
    std::set<std::string> seen;
    std::vector<std::string> out;
    for (const auto& t : texts) {
        if (t.empty()) continue;
        if (!seen.insert(normalize_tailscale_name(t)).second) continue;
        out.emplace_back(text::trim(t));
    }
    return out;
}

std::vector<std::string> parse_mesh_conf_hosts(std::string_view t) {
    std::vector<std::string> hosts;
    std::size_t pos = 0;
    while (pos <= t.size()) {
        std::size_t nl = t.find('\n', pos);
        std::string_view line = t.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        line = text::trim(line);
        if (!line.empty() && line.front() != '#') {
            std::size_t end = 0;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
            hosts.emplace_back(line.substr(0, end));
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return dedupe_preserving_order(hosts);
}

std::vector<std::string> dispatch_targets() {
    if (const char* v = std::getenv("HALCYRA_DISPATCH_TARGETS")) {
        std::string value = lossy_utf8(v);
        std::vector<std::string> parts;
        std::size_t pos = 0;
        while (true) {
            std::size_t comma = value.find(',', pos);
            std::string_view piece = text::trim(std::string_view(value).substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            if (!piece.empty()) parts.emplace_back(piece);
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        return dedupe_preserving_order(parts);
    }
    auto r = read_regular_file(config::default_halcyra_home() / "mesh.conf", MAX_RECORD_FILE_BYTES, true);
    if (!r.bytes) return {};
    return parse_mesh_conf_hosts(lossy_utf8(*r.bytes));
}

std::vector<FleetHealthSignal> tailscale_health_signals_from_status(const TailscaleStatus& status,
                                                                   const std::vector<std::string>& targets) {
    std::vector<FleetHealthSignal> rows;
    std::vector<std::pair<std::string, const std::pair<const std::string, TailscalePeer>*>> named;
    for (const auto& entry : status.peers) named.emplace_back(entry.second.display_name(entry.first), &entry);
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::set<std::string> all_keys;
    std::vector<std::string> normalized_targets;
    for (const auto& t : targets) normalized_targets.push_back(normalize_tailscale_name(t));
    for (const auto& [name, entry] : named) {
        auto keys = entry->second.match_keys(entry->first);
        all_keys.insert(keys.begin(), keys.end());
        bool is_target = std::any_of(normalized_targets.begin(), normalized_targets.end(), [&](const std::string& t) {
            return std::find(keys.begin(), keys.end(), t) != keys.end();
        });
        FleetHealthSignal s{"tailscale " + name, FleetHealthStatus::Unknown, "online state missing"};
        if (entry->second.online) {
            if (*entry->second.online) s = {s.label, FleetHealthStatus::Ok, "online"};
            else if (is_target) s = {s.label, FleetHealthStatus::Blocked, "dispatch target offline"};
            else s = {s.label, FleetHealthStatus::Warn, "peer offline"};
        }
        if (!entry->second.tailscale_ips.empty()) s.detail += " (" + entry->second.tailscale_ips.front() + ")";
        rows.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (!all_keys.count(normalized_targets[i]))
            rows.push_back({"tailscale " + targets[i], FleetHealthStatus::Blocked, "dispatch target missing from tailscale status"});
    if (rows.empty()) rows.push_back({"tailscale peers", FleetHealthStatus::Unknown, "tailscale status reported no peers"});
    if (targets.empty())
        rows.push_back({"tailscale targets", FleetHealthStatus::Unknown, "no dispatch targets configured (mesh.conf)"});
    return rows;
}

std::vector<FleetHealthSignal> tailscale_signals() {
    auto targets = dispatch_targets();
    std::string status_text;
    const char* fixture = std::getenv("HALCYRA_TAILSCALE_STATUS_JSON");
    if (fixture && text::is_valid_utf8(fixture)) {
        status_text = fixture;
    } else {
        static ProbeCache cache;
        auto r = cached_probe_result(cache, [] { return bounded_command_stdout(tailscale_program(), {"status", "--json"}); });
        if (auto* e = std::get_if<ProbeError>(&r)) return {{"tailscale status", FleetHealthStatus::Unknown, e->text}};
        status_text = std::get<std::string>(r);
    }
    auto st = read_tailscale_status(status_text);
    if (auto* e = std::get_if<std::string>(&st))
        return {{"tailscale status", FleetHealthStatus::Unknown, "invalid status JSON: " + *e}};
    return tailscale_health_signals_from_status(std::get<TailscaleStatus>(st), targets);
}

}  // namespace hoc
