#include "mcp_bridge/bridge.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>

#include <platform/child_process.hpp>
#include <platform/environment.hpp>

#include "http/message.hpp"
#include "main/cli.hpp"

namespace hy::web::mcp {

namespace {

std::atomic<std::uint64_t> NEXT_GENERATION{1};
std::atomic<int> CHILD_PGID{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_terminate(int sig) {
    int pgid = CHILD_PGID.load();
    if (pgid > 1) ::kill(-pgid, SIGKILL);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

struct Spawned {
    pid_t pid = 0;
    int stdin_fd = -1;
    int stdout_fd = -1;
    std::string error;
};

// Children are forked from this one thread, which lives as long as the
// process: the parent-death signal fires when the forking thread ends, and
// request threads end with their connections.
class Spawner {
public:
    static Spawner& instance() {
        static Spawner* s = new Spawner();
        return *s;
    }
    Spawned run(std::function<Spawned()> job) {
        std::packaged_task<Spawned()> task(std::move(job));
        auto result = task.get_future();
        {
            std::lock_guard lock(lock_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
        return result.get();
    }

private:
    Spawner() {
        std::thread([this] {
            pthread_setname_np(pthread_self(), "mcp-spawner");
            while (true) {
                std::unique_lock lock(lock_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                auto task = std::move(queue_.front());
                queue_.pop_front();
                lock.unlock();
                task();
            }
        }).detach();
    }
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<Spawned()>> queue_;
};

Spawned fork_child(const std::string& exe, const std::vector<std::string>& argv_text, const std::vector<std::string>& env_text,
                   const std::optional<std::filesystem::path>& cwd, int death_signal) {
    Spawned out;
    int in[2], outp[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        out.error = std::strerror(errno);
        return out;
    }
    if (::pipe2(outp, O_CLOEXEC) != 0) {
        out.error = std::strerror(errno);
        ::close(in[0]);
        ::close(in[1]);
        return out;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        out.error = std::strerror(errno);
        for (int fd : {in[0], in[1], outp[0], outp[1]}) ::close(fd);
        return out;
    }
    std::vector<char*> argv, envp;
    for (const auto& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string cwd_text = cwd ? cwd->string() : std::string();
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec from here on.
        auto fail = [&](int e) {
            (void)!::write(err[1], &e, sizeof e);
            ::_exit(127);
        };
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        if (::setpgid(0, 0) != 0) fail(errno);
        if (::prctl(PR_SET_PDEATHSIG, death_signal) != 0) fail(errno);
        if (::getppid() != parent) ::_exit(127);
        if (::dup2(in[0], 0) < 0 || ::dup2(outp[1], 1) < 0) fail(errno);
        if (!cwd_text.empty() && ::chdir(cwd_text.c_str()) != 0) fail(errno);
        ::execve(exe.c_str(), argv.data(), envp.data());
        fail(errno);
    }
    ::close(in[0]);
    ::close(outp[1]);
    ::close(err[1]);
    if (pid < 0) {
        out.error = std::strerror(errno);
        for (int fd : {in[1], outp[0], err[0]}) ::close(fd);
        return out;
    }
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(err[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    ::close(err[0]);
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(in[1]);
        ::close(outp[0]);
        out.error = std::strerror(child_errno);
        return out;
    }
    out.pid = pid;
    out.stdin_fd = in[1];
    out.stdout_fd = outp[0];
    return out;
}

std::uint64_t whole_ms(std::chrono::steady_clock::duration d) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

const char* const SUPERVISOR_SCRIPT = R"PY(import os, signal, sys, time
def _end(*_):
    try:
        os.kill(-os.getpid(), signal.SIGKILL)
    except OSError:
        pass
    os._exit(0)
signal.signal(signal.SIGTERM, _end)
try:
    signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGTERM])
except (AttributeError, OSError):
    pass
parent = os.getppid()
child = os.fork()
if child == 0:
    try:
        os.execvp(sys.argv[1], sys.argv[1:])
    finally:
        os._exit(127)
while True:
    if os.getppid() != parent:
        _end()
    done, status = os.waitpid(child, os.WNOHANG)
    if done == child:
        if os.WIFEXITED(status):
            sys.exit(os.WEXITSTATUS(status))
        if os.WIFSIGNALED(status):
            sys.exit(128 + os.WTERMSIG(status))
        sys.exit(1)
    time.sleep(0.2)
)PY";

void install_terminate_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = on_terminate;
        ::sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
    });
}

std::chrono::milliseconds backoff_delay(std::uint32_t k, std::chrono::milliseconds backoff,
                                        std::chrono::milliseconds backoff_max) {
    std::uint64_t base = static_cast<std::uint64_t>(std::max<std::int64_t>(backoff.count(), 0));
    std::uint64_t factor = 1ULL << std::min<std::uint32_t>(k, 6);
    std::uint64_t max = static_cast<std::uint64_t>(std::max<std::int64_t>(backoff_max.count(), 0));
    std::uint64_t delay = base > UINT64_MAX / factor ? max : base * factor;
    if (delay > max) delay = max;
    if (delay < base) delay = base;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min<std::uint64_t>(delay, INT64_MAX / 1'000'000)));
}

struct StdioBridge::ChildSlot {
    pid_t pid = 0;
    Session session;
    int stdout_fd = -1;
    int stop[2] = {-1, -1};
    std::thread reader;
    std::optional<std::vector<Json>> tools;

    ~ChildSlot() {
        if (session.alive) session.alive->store(false, std::memory_order_release);
        if (pid > 1) ::kill(-pid, SIGKILL);
        if (pid >= 1) {
            int expected = pid;
            CHILD_PGID.compare_exchange_strong(expected, 0);
        }
        if (pid > 0) {
            bool reaped = false;
            for (int i = 0; i < 20 && !reaped; ++i) {
                int status = 0;
                pid_t r = ::waitpid(pid, &status, WNOHANG);
                if (r != 0) reaped = true;
                else std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!reaped) {
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        }
        if (stop[1] >= 0) (void)!::write(stop[1], "x", 1);
        if (reader.joinable()) reader.join();
        for (int fd : {stdout_fd, stop[0], stop[1]})
            if (fd >= 0) ::close(fd);
    }
};

StdioBridge::StdioBridge(BridgeLaunch launch) : launch_(std::move(launch)) {}

StdioBridge::~StdioBridge() {
    std::unique_ptr<ChildSlot> slot;
    {
        std::lock_guard lock(lock_);
        slot = std::move(child_);
    }
    slot.reset();
    CHILD_PGID.store(0);
}

void StdioBridge::log(const std::string& text) {
    std::string line = "mcp-bridge: " + text + "\n";
    (void)!::write(2, line.data(), line.size());
}

int StdioBridge::child_pid() {
    std::lock_guard lock(lock_);
    return child_ ? child_->pid : 0;
}

std::chrono::milliseconds StdioBridge::count_failure() {
    std::uint32_t k = failures_;
    if (failures_ != UINT32_MAX) ++failures_;
    auto delay = backoff_delay(k, launch_.backoff, launch_.backoff_max);
    retry_at_ = std::chrono::steady_clock::now() + delay;
    return delay;
}

std::variant<std::unique_ptr<StdioBridge::ChildSlot>, BridgeError> StdioBridge::spawn_child() {
    if (!launch_.command) return BridgeSpawn{"mcp bridge has no command"};
    const BridgeCommand& cmd = *launch_.command;
    auto path = platform::process_env("PATH");
    std::vector<std::string> argv;
    std::string exe;
    int death_signal = SIGKILL;
    if (auto python = executable_on_path(path, "python3")) {
        exe = python->string();
        argv = {exe, "-c", SUPERVISOR_SCRIPT, cmd.program};
        // The supervisor's own handler kills the whole group.
        death_signal = SIGTERM;
    } else {
        exe = cmd.program;
        if (cmd.program.find('/') == std::string::npos) {
            if (auto found = platform::find_program(cmd.program, path.value_or(""))) exe = found->string();
            else return BridgeSpawn{"failed to start " + http::lossy_utf8(cmd.program) + ": " + std::strerror(ENOENT)};
        }
        argv = {cmd.program};
    }
    argv.insert(argv.end(), cmd.args.begin(), cmd.args.end());
    auto env = platform::current_environment();
    for (const auto& [k, v] : cmd.env) env[k] = v;
    auto envp = platform::to_envp(env);
    auto cwd = cmd.cwd;
    Spawned s = Spawner::instance().run([&] { return fork_child(exe, argv, envp, cwd, death_signal); });
    if (s.pid <= 0) return BridgeSpawn{"failed to start " + http::lossy_utf8(exe) + ": " + s.error};

    auto slot = std::make_unique<ChildSlot>();
    slot->pid = s.pid;
    slot->stdout_fd = s.stdout_fd;
    std::uint64_t generation = NEXT_GENERATION.fetch_add(1, std::memory_order_relaxed);
    slot->session = Session::fresh(s.stdin_fd, generation);
    if (::pipe2(slot->stop, O_CLOEXEC) != 0) {
        slot->stop[0] = slot->stop[1] = -1;
        return BridgeSpawn{std::string("failed to start ") + exe + ": " + std::strerror(errno)};
    }
    Session reader_session = slot->session;
    int out_fd = slot->stdout_fd, stop_fd = slot->stop[0];
    slot->reader = std::thread([out_fd, stop_fd, reader_session] {
        pthread_setname_np(pthread_self(), "mcp-bridge-read");
        read_stdout(out_fd, stop_fd, reader_session);
    });
    CHILD_PGID.store(s.pid);
    log("spawn pid=" + std::to_string(s.pid) + " generation=" + std::to_string(generation));
    return slot;
}

std::optional<BridgeError> StdioBridge::handshake(const Session& session) {
    Json params = {{"protocolVersion", "2025-03-26"},
                   {"capabilities", Json::object()},
                   {"clientInfo", {{"name", "hy-server-mcp-bridge"}, {"version", std::string(hub::VERSION)}}}};
    auto r = rpc(session, "initialize", params, launch_.call_timeout);
    if (auto* e = std::get_if<BridgeError>(&r)) return *e;
    if (!std::get<Json>(r).is_object()) return BridgeProtocol{"initialize result was not an object"};
    std::string error;
    if (!write_json(*session.stdin_pipe, Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}, error))
        return BridgeChildExited{error};
    return std::nullopt;
}

std::variant<Session, BridgeError> StdioBridge::ensure_session() {
    if (launch_.config_error) return BridgeSpawn{*launch_.config_error};
    std::unique_lock lock(lock_);
    while (true) {
        auto now = std::chrono::steady_clock::now();
        if (child_ && child_->session.alive->load(std::memory_order_acquire)) return child_->session;
        if (child_) {
            auto slot = std::move(child_);
            auto delay = count_failure();
            lock.unlock();
            slot.reset();
            log("child exited; backoff " + std::to_string(delay.count()) + "ms");
            return BridgeRestarting{static_cast<std::uint64_t>(delay.count())};
        }
        if (retry_at_ && now < *retry_at_) {
            auto left = whole_ms(*retry_at_ - now);
            log("reject call: restarting retry_after=" + std::to_string(left) + "ms");
            return BridgeRestarting{left};
        }
        if (spawning_) {
            spawn_done_.wait(lock);
            continue;
        }
        spawning_ = true;
        break;
    }
    lock.unlock();
    std::unique_ptr<ChildSlot> slot;
    std::optional<BridgeError> error;
    auto spawned = spawn_child();
    if (auto* e = std::get_if<BridgeError>(&spawned)) error = *e;
    else {
        slot = std::move(std::get<0>(spawned));
        error = handshake(slot->session);
    }
    if (!error) {
        Session session = slot->session;
        lock.lock();
        child_ = std::move(slot);
        failures_ = 0;
        retry_at_.reset();
        spawning_ = false;
        lock.unlock();
        spawn_done_.notify_all();
        log("handshake ok generation=" + std::to_string(session.generation));
        return session;
    }
    slot.reset();
    lock.lock();
    spawning_ = false;
    auto delay = count_failure();
    lock.unlock();
    spawn_done_.notify_all();
    log("start failed (" + rpc_message(*error) + "); backoff " + std::to_string(delay.count()) + "ms");
    return *error;
}

void StdioBridge::fail_session(const Session& session, const BridgeError& error) {
    if (!breaks_child(error)) return;
    std::unique_ptr<ChildSlot> slot;
    std::chrono::milliseconds delay{};
    {
        std::lock_guard lock(lock_);
        if (!child_ || child_->session.generation != session.generation) return;
        slot = std::move(child_);
        delay = count_failure();
    }
    log("child generation " + std::to_string(session.generation) + " failed (" + rpc_message(error) + "); backoff " +
        std::to_string(delay.count()) + "ms");
    slot.reset();
}

std::variant<Json, BridgeError> StdioBridge::call_tool(const std::string& name, const Json& arguments) {
    auto s = ensure_session();
    if (auto* e = std::get_if<BridgeError>(&s)) return *e;
    const Session& session = std::get<Session>(s);
    auto r = rpc(session, "tools/call", Json{{"name", name}, {"arguments", arguments}}, launch_.call_timeout);
    if (auto* e = std::get_if<BridgeError>(&r)) fail_session(session, *e);
    return r;
}

std::variant<std::vector<Json>, BridgeError> StdioBridge::collect_tools(const Session& session) {
    std::vector<Json> tools;
    std::optional<std::string> cursor;
    for (int pages = 0;; ++pages) {
        if (pages == 16) return BridgeProtocol{"tools/list cursor did not terminate"};
        Json params = cursor ? Json{{"cursor", *cursor}} : Json::object();
        auto r = rpc(session, "tools/list", params, launch_.call_timeout);
        if (auto* e = std::get_if<BridgeError>(&r)) return *e;
        const Json& result = std::get<Json>(r);
        cursor.reset();
        if (result.is_object()) {
            if (auto t = result.find("tools"); t != result.end() && t->is_array())
                tools.insert(tools.end(), t->begin(), t->end());
            if (auto c = result.find("nextCursor"); c != result.end() && c->is_string() && !c->get<std::string>().empty())
                cursor = c->get<std::string>();
        }
        if (!cursor) return tools;
    }
}

std::variant<std::vector<Json>, BridgeError> StdioBridge::list_tools() {
    auto s = ensure_session();
    if (auto* e = std::get_if<BridgeError>(&s)) return *e;
    const Session& session = std::get<Session>(s);
    {
        std::lock_guard lock(lock_);
        if (child_ && child_->session.generation == session.generation && child_->tools) return *child_->tools;
    }
    auto r = collect_tools(session);
    if (auto* e = std::get_if<BridgeError>(&r)) {
        fail_session(session, *e);
        return *e;
    }
    std::lock_guard lock(lock_);
    if (child_ && child_->session.generation == session.generation && child_->session.alive->load())
        child_->tools = std::get<std::vector<Json>>(r);
    return r;
}

}  // namespace hy::web::mcp
