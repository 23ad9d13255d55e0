#pragma once
// One HTTP request as the handlers see it and the answer they give: either a
// whole body or a body written piece by piece to a sink.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hy::web::http {

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method;   // upper case as sent
    std::string target;   // path and query, raw
    std::string path;     // raw path, percent escapes intact
    std::string query;    // raw text after the first "?", empty when none
    std::vector<Header> headers;
    std::string body;
    std::string peer;     // the peer's IP address as text
    bool peer_loopback = false;
    // Path captures of the matched route, percent-decoded.
    std::map<std::string, std::string, std::less<>> params;
    // Waits up to the given time while watching the connection; false once
    // the client has hung up. Set by the server for every request.
    std::function<bool(std::chrono::milliseconds)> client_wait;

    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string_view> header(std::string_view name) const;
    std::string_view param(std::string_view name) const;
};

// Where a streamed body goes. Both calls answer false once the client is
// gone or the server gives up on it; the producer then stops.
class BodySink {
public:
    virtual ~BodySink() = default;
    virtual bool write(std::string_view bytes) = 0;
    // Waits up to `d` without sending, watching for the client hanging up.
    virtual bool wait(std::chrono::milliseconds d) = 0;
};

struct Response {
    int status = 200;
    std::vector<Header> headers;
    std::string body;
    // A body shared with a cache, sent in place of `body` when set.
    std::shared_ptr<const std::string> shared_body;
    // A body held in an open file (read from offset 0, `file_length` bytes),
    // handed to the kernel without copying it through this process.
    std::shared_ptr<const int> file_body;
    std::uint64_t file_length = 0;
    // When set, the body is produced by this call after the head is sent:
    // with `stream_length` as Content-Length, else chunked.
    std::function<void(BodySink&)> stream;
    std::optional<std::uint64_t> stream_length;

    Response& set(std::string name, std::string value);
    std::optional<std::string_view> header(std::string_view name) const;

    static Response text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
    static Response json(int status, std::string body);
};

bool iequals(std::string_view a, std::string_view b);
std::string_view reason_phrase(int status);

// "%41" -> "A"; nothing when an escape is malformed. "+" stays "+".
std::optional<std::string> percent_decode(std::string_view s);
// Form decoding: "+" is a space, escapes decoded, bad escapes kept verbatim.
std::string form_decode(std::string_view s);
bool valid_utf8(std::string_view s);
// Replaces invalid sequences with U+FFFD.
std::string lossy_utf8(std::string_view s);

// Query pairs in order, names and values form-decoded.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);

}  // namespace hy::web::http
