#include "skills_access/guard.hpp"

#include <algorithm>

namespace hy::web::skills_access {

namespace {

Address mapped(const Address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6());
    return a;
}

bool loopback(const Address& a) { return a.is_v4() ? a.to_v4().to_bytes()[0] == 127 : a.to_v6().is_loopback(); }

const char* const REFUSED = "Skills are available only from this machine.";

struct Authority {
    std::string host;  // brackets kept for an IPv6 literal
    int port = 80;
};

bool authority_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~!$&'()*+,;=:[]").find(c) != std::string_view::npos;
}

// The standard authority grammar, as far as this rule needs it: no "%",
// no user information, balanced brackets, one ":" after the host at most.
std::optional<Authority> parse_authority(std::string_view v) {
    if (v.empty() || !std::all_of(v.begin(), v.end(), authority_char)) return std::nullopt;
    std::string_view host, rest;
    if (v.front() == '[') {
        auto close = v.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = v.substr(0, close + 1);
        rest = v.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return std::nullopt;
    } else {
        auto colon = v.find(':');
        host = v.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : v.substr(colon);
    }
    if (host.empty() && rest.empty()) return std::nullopt;
    if (!host.empty() && host.front() != '[' && host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    if (!host.empty() && host.front() == '[' && host.substr(1, host.size() - 2).find_first_of("[]") != std::string_view::npos)
        return std::nullopt;
    if (rest.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    if (!rest.empty() && rest.find(':', 1) != std::string_view::npos) return std::nullopt;
    Authority a{std::string(host), 80};
    if (rest.size() > 1) {
        std::string_view p = rest.substr(1);
        if (p.size() <= 5 && std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            int n = std::stoi(std::string(p));
            if (n <= 65535) a.port = n;
        }
    }
    return a;
}

std::optional<Address> ip_of(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    boost::system::error_code ec;
    auto a = boost::asio::ip::make_address(std::string(host), ec);
    if (ec) return std::nullopt;
    return mapped(a);
}

std::string percent_decoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool covered(std::string_view p) {
    return p == "/skills" || p.rfind("/skills/", 0) == 0 || p == "/api/skills/file" || p == "/api/settings" ||
           p == "/api/orvane/search" || p == "/api/orvane/reference";
}

http::Response refuse() {
    auto r = http::Response::text(403, REFUSED);
    r.set("Cache-Control", "no-store");
    return r;
}

}  // namespace

std::optional<std::string> local_peer_access(const std::optional<Address>& peer, const Address& site) {
    if (!peer) return "the ORVANE corpus is private to this host and the peer address is unknown";
    Address p = mapped(*peer);
    if (loopback(p)) return std::nullopt;
    Address s = mapped(site);
    static const std::string NOT_LOCAL = "the ORVANE corpus is private to this host; open it from the machine running hy-server";
    if (s.is_unspecified() || loopback(s)) return NOT_LOCAL;
    if (p == s) return std::nullopt;
    return NOT_LOCAL;
}

std::optional<std::string> one_header(const std::vector<http::Header>& headers, std::string_view name) {
    const http::Header* found = nullptr;
    for (const auto& h : headers) {
        if (!http::iequals(h.name, name)) continue;
        if (found) return std::nullopt;
        found = &h;
    }
    if (!found) return std::nullopt;
    for (unsigned char c : found->value)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
    return found->value;
}

bool same_origin(const std::vector<http::Header>& headers, std::string_view host) {
    auto origin = one_header(headers, "origin");
    if (!origin) return false;
    auto sep = origin->find("://");
    if (sep == std::string::npos || !http::iequals(origin->substr(0, sep), "http")) return false;
    std::string_view rest = std::string_view(*origin).substr(sep + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    if (!http::iequals("http://" + std::string(authority), *origin)) return false;
    auto o = parse_authority(authority);
    auto h = parse_authority(host);
    if (!o || !h || !http::iequals(o->host, h->host) || o->port != h->port) return false;
    bool present = false;
    for (const auto& x : headers) present = present || http::iequals(x.name, "sec-fetch-site");
    if (!present) return true;
    auto site = one_header(headers, "sec-fetch-site");
    return site && *site == "same-origin";
}

bool guarded_path(std::string_view raw) {
    if (covered(raw)) return true;
    std::string decoded = percent_decoded(raw);
    return http::valid_utf8(decoded) && covered(decoded);
}

std::optional<Address> peer_address(const http::Request& req) {
    if (req.peer.empty()) return std::nullopt;
    boost::system::error_code ec;
    auto a = boost::asio::ip::make_address(req.peer, ec);
    if (ec) return std::nullopt;
    return a;
}

std::optional<http::Response> refusal(const http::Request& req, const boost::asio::ip::tcp::endpoint& site) {
    if (req.target.empty() || req.target.front() != '/') {
        // An absolute-form target names the path after its authority.
        auto sep = req.target.find("://");
        std::string_view rest = sep == std::string::npos ? std::string_view(req.target) : std::string_view(req.target).substr(sep + 3);
        auto slash = rest.find('/');
        std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        return guarded_path(path.substr(0, path.find('?'))) ? std::optional(refuse()) : std::nullopt;
    }
    if (!guarded_path(req.path)) return std::nullopt;
    if (local_peer_access(peer_address(req), site.address())) return refuse();
    auto host = one_header(req.headers, "host");
    if (!host || host->empty() || host->find('@') != std::string::npos || host->back() == ':') return refuse();
    auto authority = parse_authority(*host);
    if (!authority || authority->port != site.port()) return refuse();
    bool names_machine = http::iequals(authority->host, "localhost");
    if (auto ip = ip_of(authority->host)) {
        Address s = mapped(site.address());
        names_machine = names_machine || loopback(*ip) || (!s.is_unspecified() && *ip == s);
    }
    if (!names_machine) return refuse();
    if (req.method == "GET" || req.method == "HEAD") return std::nullopt;
    if (req.method == "POST" && same_origin(req.headers, *host)) return std::nullopt;
    return refuse();
}

}  // namespace hy::web::skills_access
