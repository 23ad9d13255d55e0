#include "plugin_requests.hpp"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <thread>

#include "data/event.hpp"
#include "platform/child_process.hpp"
#include "plugins/plugin_instruction.hpp"

namespace korrin::plugin_requests {

namespace {

using background_jobs::job::RunCommand;
using background_jobs::job::WebRequest;

std::atomic<std::size_t>& in_flight() {
    static std::atomic<std::size_t> n{0};
    return n;
}

Event command_failure(const RunCommand& job, const std::string& text) {
    spdlog::error("Failed to run command: {}", text);
    return Event{ev::RunCommandResult{2, "", text, job.context}};
}

Event web_failure(const WebRequest& job, const std::string& text) {
    spdlog::error("Failed to send web request: {}", text);
    return Event{ev::WebRequestResult{400, {}, text, job.context}};
}

void answer(const ThreadSenders& senders, std::uint32_t plugin_id, ClientId client_id, Event event) {
    send_event(senders, plugin_id, client_id, std::move(event));
}

struct Response {
    std::string body;
    std::map<std::string, std::string> headers;
    bool over_limit = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Response*>(user);
    const std::size_t n = size * count;
    if (r->body.size() + n > WEB_BODY_LIMIT) {
        r->over_limit = true;
        return 0;
    }
    r->body.append(data, n);
    return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Response*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // A new status line (after a redirect) starts a new header set.
    if (line.rfind("HTTP/", 0) == 0) {
        r->headers.clear();
        return n;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string name(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    for (unsigned char c : value) {
        if (c != '\t' && (c < 32 || c > 126)) {
            spdlog::error("Failed to convert header \"{}\" to string: failed to convert header to a str", name);
            return n;
        }
    }
    r->headers[name] = std::string(value);
    return n;
}

// Runs `work` on a detached thread unless too many are already running.
template <class Work, class Refuse>
void in_background(Work work, Refuse refuse) {
    if (in_flight().fetch_add(1) >= MAX_IN_FLIGHT) {
        in_flight().fetch_sub(1);
        refuse();
        return;
    }
    try {
        std::thread([work = std::move(work)]() mutable {
            work();
            in_flight().fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        in_flight().fetch_sub(1);
        refuse();
    }
}

}  // namespace

void send_event(const ThreadSenders& senders, std::optional<std::uint32_t> plugin_id, std::optional<ClientId> client_id,
                Event event) {
    plugin_instr::Update update;
    update.events.emplace_back(plugin_id, client_id, std::move(event));
    (void)senders.send_to_plugin(std::move(update));
}

Event run_command(const RunCommand& job) {
    std::error_code ec;
    if (!std::filesystem::is_directory(job.cwd, ec)) {
        return command_failure(job, "No such file or directory (os error 2): " + job.cwd.string());
    }
    hy::platform::ChildSpec invocation;
    invocation.program = job.command;
    invocation.args = job.args;
    auto env = hy::platform::current_environment();
    for (const auto& [k, v] : job.env) env[k] = v;
    invocation.environment = std::move(env);
    invocation.working_dir = job.cwd;
    invocation.timeout = COMMAND_TIME_LIMIT;
    invocation.label = "plugin command " + job.command;
    invocation.stdout_limit = COMMAND_OUTPUT_LIMIT;
    invocation.stderr_limit = COMMAND_OUTPUT_LIMIT;
    invocation.keep = hy::platform::OutputKeep::Oldest;
    auto result = hy::platform::run_bounded(invocation);
    if (!result) return command_failure(job, result.error().describe());
    std::optional<std::int32_t> code;
    if (result->clean && !result->timed_out) code = result->termination_status;
    return Event{ev::RunCommandResult{code, std::move(result->stdout_bytes), std::move(result->stderr_bytes),
                                      job.context}};
}

Event web_request(const WebRequest& job) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        spdlog::error("Cannot perform http request, likely due to a misconfigured http client");
        return web_failure(job, "no HTTP client");
    }
    Response response;
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : job.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    const char* method = "GET";
    switch (job.verb) {
        case HttpVerb::Get: method = "GET"; break;
        case HttpVerb::Post: method = "POST"; break;
        case HttpVerb::Put: method = "PUT"; break;
        case HttpVerb::Delete: method = "DELETE"; break;
    }
    curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    if (!job.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(job.body.data()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    } else if (job.verb == HttpVerb::Get) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(WEB_TIME_LIMIT.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (response.over_limit) return web_failure(job, "response body exceeds " + std::to_string(WEB_BODY_LIMIT) + " bytes");
    if (rc != CURLE_OK) return web_failure(job, curl_easy_strerror(rc));
    return Event{ev::WebRequestResult{static_cast<std::uint16_t>(status), std::move(response.headers),
                                      std::move(response.body), job.context}};
}

void start_command(RunCommand job, ThreadSenders senders) {
    const auto plugin = job.plugin_id;
    const auto client = job.client_id;
    const auto context = job.context;
    in_background([job = std::move(job), senders]() mutable { answer(senders, job.plugin_id, job.client_id, run_command(job)); },
                  [&] {
                      answer(senders, plugin, client,
                             command_failure(RunCommand{plugin, client, {}, {}, {}, {}, context},
                                             "too many plugin commands are running"));
                  });
}

void start_web_request(WebRequest job, ThreadSenders senders) {
    const auto plugin = job.plugin_id;
    const auto client = job.client_id;
    const auto context = job.context;
    in_background([job = std::move(job), senders]() mutable { answer(senders, job.plugin_id, job.client_id, web_request(job)); },
                  [&] {
                      WebRequest refused;
                      refused.context = context;
                      answer(senders, plugin, client, web_failure(refused, "too many plugin web requests are running"));
                  });
}

}  // namespace korrin::plugin_requests
