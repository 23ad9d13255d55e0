#pragma once
// Exact-path routes with one-segment captures, one handler per method. A GET
// route also answers HEAD; another method on a known path is answered 405
// with an Allow header; every path no route holds goes to the fallback.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace hy::web::http {

using Handler = std::function<Response(Request&)>;

class Router {
public:
    void add(std::string method, std::string_view pattern, Handler handler);
    void get(std::string_view pattern, Handler handler) { add("GET", pattern, std::move(handler)); }
    void post(std::string_view pattern, Handler handler) { add("POST", pattern, std::move(handler)); }
    void set_fallback(Handler handler) { fallback_ = std::move(handler); }
    // Runs before any route; a response it gives is the answer.
    void set_guard(std::function<std::optional<Response>(const Request&)> guard) { guard_ = std::move(guard); }

    Response handle(Request& req) const;

private:
    struct Segment {
        std::string text;
        bool capture = false;
    };
    struct Route {
        std::string method;
        std::string pattern;
        std::vector<Segment> segments;
        Handler handler;
    };
    static std::vector<Segment> split_pattern(std::string_view pattern);
    static bool match(const Route& r, const std::vector<std::string_view>& parts,
                      std::vector<std::pair<std::string, std::string_view>>& caps);

    std::vector<Route> routes_;
    Handler fallback_;
    std::function<std::optional<Response>(const Request&)> guard_;
};

// Path split at every "/", the leading one dropped: "/a/" -> {"a", ""}.
std::vector<std::string_view> split_path(std::string_view path);

}  // namespace hy::web::http
