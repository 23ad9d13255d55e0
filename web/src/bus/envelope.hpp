#pragma once
// The message-bus envelope "fleet.envelope/0.1": its member checks, its
// address in `metadata.halcyra`, and the bus's error value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace hy::web::bus {

using Json = nlohmann::json;

struct Fail {
    int status = 400;
    Json body;

    static Fail code(int status, std::string code) { return {status, Json{{"error", std::move(code)}}}; }
    static Fail detail(std::string code, std::string detail) {
        return {400, Json{{"detail", std::move(detail)}, {"error", std::move(code)}}};
    }
    static Fail invalid(std::string member) { return detail("invalid_envelope", std::move(member)); }
};

template <class T>
using Outcome = std::variant<T, Fail>;

// 1 to 128 bytes of ASCII letters, digits, ".", "-", "_" and ":", starting
// with a letter or digit.
bool safe_id(std::string_view s);
bool valid_source(std::string_view s);

// Every member check up to and including `statusDetail`; none when all pass.
std::optional<Fail> check_envelope(const Json& envelope);

struct Address {
    std::optional<std::string> run_id;
    std::optional<std::string> session;
    bool retry = false;
};
Outcome<Address> halcyra_target(const Json& envelope);

}  // namespace hy::web::bus
