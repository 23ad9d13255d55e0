#include "bus/store_cli.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include <platform/child_process.hpp>

#include "http/message.hpp"
#include "http/text.hpp"
#include "mcp/json_text.hpp"

namespace hy::web::bus {

namespace fs = std::filesystem;

const CliTool& default_cli() {
    static const CliTool tool;
    return tool;
}

Outcome<CliOutput> run_cli(const CliTool& tool, const std::vector<std::string>& args) {
    platform::ChildSpec invocation;
    invocation.program = tool.program;
    invocation.args = args;
    invocation.timeout = tool.limit;
    invocation.label = "halcyra message";
    invocation.stdout_limit = CLI_OUTPUT_MAX;
    invocation.stderr_limit = CLI_OUTPUT_MAX;
    invocation.keep = platform::OutputKeep::Oldest;
    invocation.kill_grace = std::chrono::milliseconds(0);
    auto r = platform::run_bounded(invocation);
    if (!r) {
        const auto& e = r.error();
        if (e.kind == platform::ErrorKind::NotFound || e.kind == platform::ErrorKind::ToolMissing || e.code == ENOENT)
            return Fail::code(502, "message_cli_missing");
        return Fail::code(502, "message_cli_spawn");
    }
    if (r->timed_out) return Fail::code(502, "message_cli_timeout");
    CliOutput out;
    out.exit_code = r->clean ? r->termination_status : 1;
    out.out = std::move(r->stdout_bytes);
    out.err = std::move(r->stderr_bytes);
    return out;
}

namespace {

bool code_line(std::string_view s) {
    if (s.empty() || s.size() > 160) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Outcome<Json> dispatch(const CliTool& tool, const std::vector<std::string>& args) {
    auto ran = run_cli(tool, args);
    if (auto* f = std::get_if<Fail>(&ran)) return *f;
    const auto& o = std::get<CliOutput>(ran);
    if (http::valid_utf8(o.out) && !text::trim(o.out).empty() && (o.exit_code == 0 || o.exit_code == 1)) {
        auto doc = Json::parse(text::trim(o.out), nullptr, false);
        if (doc.is_object()) {
            auto id = doc.find("message_id");
            auto state = doc.find("delivery_state");
            if (id != doc.end() && id->is_string() && safe_id(id->get_ref<const std::string&>()) &&
                state != doc.end() && state->is_string())
                return doc;
        }
    }
    std::string err = http::lossy_utf8(o.err);
    std::string_view line = std::string_view(err).substr(0, err.find('\n'));
    line = text::trim(line);
    if (line.rfind("error: ", 0) == 0) line = text::trim(line.substr(7));
    static constexpr std::string_view NOT_FOUND = "message not found:";
    if (line.rfind(NOT_FOUND, 0) == 0)
        return Fail{404, Json{{"error", "message_not_found"}, {"message_id", std::string(text::trim(line.substr(NOT_FOUND.size())))}}};
    if (o.exit_code == 2 && code_line(line)) return Fail{400, Json{{"error", std::string(line)}}};
    return Fail::code(502, "message_store_failed");
}

namespace {

// The body file: created exclusively and private before a byte is written,
// removed when the send is over.
class TempBody {
public:
    static std::optional<TempBody> create(const std::string& text) {
        static std::atomic<std::uint64_t> counter{0};
        std::error_code ec;
        fs::path dir = fs::temp_directory_path(ec);
        if (ec) dir = "/tmp";
        fs::path path = dir / ("hy-bus-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".json");
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return std::nullopt;
        TempBody body(path);
        bool ok = ::fchmod(fd, 0600) == 0;
        std::string_view rest = text;
        while (ok && !rest.empty()) {
            ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else rest.remove_prefix(static_cast<std::size_t>(n));
        }
        if (::close(fd) != 0) ok = false;
        if (!ok) return std::nullopt;  // the destructor removes it
        return body;
    }
    TempBody(TempBody&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    TempBody& operator=(TempBody&&) = delete;
    ~TempBody() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const fs::path& path() const { return path_; }

private:
    explicit TempBody(fs::path p) : path_(std::move(p)) {}
    fs::path path_;
};

}  // namespace

Outcome<Json> send_envelope(const CliTool& tool, const Json& envelope, const std::optional<std::string>& run_hint) {
    if (auto f = check_envelope(envelope)) return *f;
    auto target = halcyra_target(envelope);
    if (auto* f = std::get_if<Fail>(&target)) return *f;
    Address addr = std::get<Address>(target);
    if (run_hint) {
        if (!safe_id(*run_hint)) return Fail::code(400, "receipt_run_missing");
        addr.run_id = *run_hint;
        addr.session.reset();
    } else if (!addr.run_id && !addr.session) {
        return Fail::code(400, "run_id_or_session_required");
    }
    std::string text = mcp::compact(envelope);
    if (text.size() > ENVELOPE_MAX) return Fail::code(400, "message_too_large");
    auto body = TempBody::create(text);
    if (!body) return Fail::code(502, "message_file_create");
    std::vector<std::string> args{"message"};
    if (addr.run_id) args.insert(args.end(), {"--run-id", *addr.run_id});
    if (addr.session) args.insert(args.end(), {"--session", *addr.session});
    args.insert(args.end(), {"--idempotency-key", envelope["id"].get<std::string>()});
    if (addr.retry) args.push_back("--retry");
    args.insert(args.end(), {"--file", http::lossy_utf8(body->path().string()), "--json"});
    return dispatch(tool, args);
}

Outcome<Json> inspect(const CliTool& tool, const std::string& message_id) {
    if (!safe_id(message_id)) return Fail::code(400, "invalid_message_id");
    return dispatch(tool, {"message", "--inspect", message_id, "--json"});
}

Outcome<Json> reply_to(const CliTool& tool, const std::string& message_id, const Json& envelope) {
    if (!safe_id(message_id)) return Fail::code(400, "invalid_message_id");
    auto receipt = inspect(tool, message_id);
    if (auto* f = std::get_if<Fail>(&receipt)) return *f;
    const Json& r = std::get<Json>(receipt);
    auto run = r.find("run_id");
    if (run == r.end() || !run->is_string() || !safe_id(run->get_ref<const std::string&>()))
        return Fail::code(400, "receipt_run_missing");
    if (auto t = r.find("text"); t != r.end() && t->is_string()) {
        auto original = Json::parse(t->get_ref<const std::string&>(), nullptr, false);
        if (original.is_object() && original.value("spec", Json()) == "fleet.envelope/0.1") {
            auto ctx = original.find("contextId");
            if (ctx != original.end() && ctx->is_string()) {
                bool same = envelope.is_object() && envelope.contains("contextId") && envelope["contextId"] == *ctx;
                if (!same) return Fail::detail("context_mismatch", "contextId");
            }
        }
    }
    return send_envelope(tool, envelope, run->get<std::string>());
}

}  // namespace hy::web::bus
