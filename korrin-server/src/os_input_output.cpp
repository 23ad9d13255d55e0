#include "os_input_output.hpp"
#include "tab/screen_dump.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "client_mailbox.hpp"
#include "errors.hpp"
#include "contract/envelope_framing.hpp"
#include "proc_info.hpp"
#include "terminal_command.hpp"
#include "signal_hub.hpp"

extern char** environ;

namespace korrin {

namespace {

Error sys_error(int err) { return Error::msg(std::strerror(err)); }

// ---------------------------------------------------------------------------
// Terminal registry: reserved ids have no descriptor, active ids have the
// master descriptor of their terminal and the activation that put it there.

struct RegistryEntry {
    std::optional<int> fd;
    std::uint64_t activation = 0;
};

struct Registry {
    std::mutex mu;
    std::map<std::uint32_t, RegistryEntry> entries;
    std::uint64_t next_activation = 1;

    void reserve(std::uint32_t id) {
        std::lock_guard lock(mu);
        entries[id] = RegistryEntry{};
    }
    void clear(std::uint32_t id) {
        std::lock_guard lock(mu);
        entries.erase(id);
    }
    // The descriptor is owned by the terminal's reader. When that reader
    // closes it, the entry goes back to reserved, so that a later write or
    // resize can never reach a descriptor number the system has reused.
    void invalidate(std::uint32_t id, std::uint64_t activation) {
        std::lock_guard lock(mu);
        auto it = entries.find(id);
        if (it != entries.end() && it->second.activation == activation) it->second = RegistryEntry{};
    }
};

// ---------------------------------------------------------------------------
// Reads one terminal's master descriptor; owns and closes it.

class RawFdReader : public AsyncReader {
public:
    RawFdReader(int fd, std::shared_ptr<Registry> registry, std::uint32_t id, std::uint64_t activation)
        : fd_(fd), registry_(std::move(registry)), id_(id), activation_(activation) {
        cancel_ = std::make_shared<EventFd>();
    }
    ~RawFdReader() override {
        if (fd_ >= 0) {
            registry_->invalidate(id_, activation_);
            ::close(fd_);
        }
    }
    std::function<void()> canceller() override {
        return [c = cancel_] { c->signal(); };
    }
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        if (fd_ < 0) return Err(Error::msg("RawFdAsyncReader used after init"));
        for (;;) {
            {
                pollfd c{cancel_->fd, POLLIN, 0};
                if (::poll(&c, 1, 0) > 0) return std::size_t{0};
            }
            ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n >= 0) return static_cast<std::size_t>(n);
            // A master whose slave side has gone reports EIO: the end of
            // the terminal's output.
            if (errno == EIO) return std::size_t{0};
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return Err(sys_error(errno));
            pollfd p[2] = {{fd_, POLLIN, 0}, {cancel_->fd, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR) return Err(sys_error(errno));
            if (p[1].revents & POLLIN) return std::size_t{0};
        }
    }

private:
    struct EventFd {
        int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ~EventFd() {
            if (fd >= 0) ::close(fd);
        }
        void signal() {
            std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
        }
    };
    std::shared_ptr<EventFd> cancel_;
    int fd_;
    std::shared_ptr<Registry> registry_;
    std::uint32_t id_;
    std::uint64_t activation_;
};

// ---------------------------------------------------------------------------
// Child monitors.

struct ChildMonitor {
    std::optional<RunCommand> command;
    int slave_fd = -1;
    pid_t pid = -1;
    bool reaped = false;
    std::optional<int> status;
    ChildExitCallback callback;
    std::uint32_t terminal_id = 0;

    ChildMonitor() = default;
    ChildMonitor(const ChildMonitor&) = delete;
    ChildMonitor(ChildMonitor&& o) noexcept
        : command(std::move(o.command)),
          slave_fd(std::exchange(o.slave_fd, -1)),
          pid(std::exchange(o.pid, -1)),
          reaped(o.reaped),
          status(o.status),
          callback(std::move(o.callback)),
          terminal_id(o.terminal_id) {}
    ~ChildMonitor() {
        kill_and_reap();
        if (slave_fd >= 0) ::close(slave_fd);
    }

    void kill_and_reap() {
        if (pid <= 0 || reaped) return;
        int st = 0;
        if (::waitpid(pid, &st, WNOHANG) == pid) {
            reaped = true;
            return;
        }
        if (::kill(pid, SIGKILL) != 0) {
            spdlog::debug("failed to kill child process {} during spawn cleanup: {}", pid, std::strerror(errno));
        }
        while (::waitpid(pid, &st, 0) < 0) {
            if (errno != EINTR) {
                spdlog::error("failed to reap child process {} during spawn cleanup: {}", pid, std::strerror(errno));
                break;
            }
        }
        reaped = true;
    }

    // Non-blocking poll; true once the child has been reaped.
    Result<bool> poll_exit() {
        int st = 0;
        pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r < 0) return Err(sys_error(errno));
        if (r == pid) {
            reaped = true;
            status = st;
            return true;
        }
        return false;
    }
};

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void run_child_monitor(ChildMonitor monitor) {
    const std::string name = monitor.command ? monitor.command->command.string() : "<unknown>";
    auto fail = [&](Error cause) {
        auto e = std::move(cause).context("failed to handle signals and command exit for child process pid " +
                                          std::to_string(monitor.pid));
        std::string chain;
        for (auto it = e.chain().begin(); it != e.chain().end(); ++it) {
            if (!chain.empty()) chain += ": ";
            chain += *it;
        }
        spdlog::error("failed to monitor child process for '{}': {}", name, chain);
        monitor.kill_and_reap();
        monitor.status.reset();
    };
    const std::uint64_t seen_signals = termination_signal_count();
    bool failed = false;
    for (;;) {
        auto exited = monitor.poll_exit();
        if (!exited) {
            fail(std::move(exited).error());
            failed = true;
            break;
        }
        if (*exited) break;
        sleep_ms(10);
        if (termination_signal_count() != seen_signals) {
            // The server is being ended: ask the child politely three times,
            // then by force.
            bool done = false;
            for (int attempt = 0; attempt < 3 && !done; ++attempt) {
                if (attempt > 0) sleep_ms(10);
                ::kill(monitor.pid, SIGTERM);
                auto r = monitor.poll_exit();
                done = r.ok() && *r;
            }
            if (!done) {
                sleep_ms(10);
                ::kill(monitor.pid, SIGKILL);
                int st = 0;
                while (::waitpid(monitor.pid, &st, 0) < 0 && errno == EINTR) {
                }
                monitor.reaped = true;
                monitor.status.reset();
            }
            break;
        }
    }
    (void)failed;
    std::optional<std::int32_t> exit_code;
    if (monitor.status && WIFEXITED(*monitor.status)) exit_code = WEXITSTATUS(*monitor.status);
    if (monitor.slave_fd >= 0) {
        ::close(monitor.slave_fd);
        monitor.slave_fd = -1;
    }
    auto callback = std::move(monitor.callback);
    auto command = std::move(monitor.command);
    if (callback && command) {
        callback(PaneId::terminal(monitor.terminal_id), exit_code, std::move(*command));
    } else {
        spdlog::error("child monitor for terminal {} lost its completion callback", monitor.terminal_id);
    }
}

Status wait_for_process_exit(std::uint32_t pid, bool& gone) {
    for (int i = 0; i < 25; ++i) {
        if (::kill(static_cast<pid_t>(pid), 0) != 0) {
            if (errno == ESRCH) {
                gone = true;
                return {};
            }
            return Err(sys_error(errno).context("failed to confirm child process " + std::to_string(pid) +
                                                " termination"));
        }
        if (i < 24) sleep_ms(10);
    }
    gone = false;
    return {};
}

Status force_kill_pid(std::uint32_t pid) {
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0 && errno != ESRCH) {
        return Err(sys_error(errno).context("failed to send SIGKILL to child process " + std::to_string(pid)));
    }
    return {};
}

Status signal_then_reap(std::uint32_t pid, int sig, const char* name) {
    if (::kill(static_cast<pid_t>(pid), sig) != 0) {
        if (errno == ESRCH) return {};
        return Err(sys_error(errno).context(std::string("failed to send ") + name + " to child process " +
                                            std::to_string(pid)));
    }
    bool gone = false;
    if (auto w = wait_for_process_exit(pid, gone); !w) return w;
    if (gone) return {};
    if (auto k = force_kill_pid(pid); !k) return k;
    if (auto w = wait_for_process_exit(pid, gone); !w) return w;
    if (gone) return {};
    return Err(Error::msg("child process " + std::to_string(pid) +
                          " still exists after SIGKILL; exit/reap remains unconfirmed"));
}

// ---------------------------------------------------------------------------
// Commands.


termios baseline_termios() {
    termios t{};
    t.c_iflag = BRKINT | ICRNL | IXON | IMAXBEL | IUTF8;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD | HUPCL;
    t.c_lflag = ECHOKE | ECHOE | ECHO | ECHOCTL | ISIG | ICANON | IEXTEN;
    t.c_cc[VEOF] = 0x04;
    t.c_cc[VEOL] = 0xff;
    t.c_cc[VEOL2] = 0xff;
    t.c_cc[VERASE] = 0x7f;
    t.c_cc[VWERASE] = 0x17;
    t.c_cc[VKILL] = 0x15;
    t.c_cc[VREPRINT] = 0x12;
    t.c_cc[VINTR] = 0x03;
    t.c_cc[VQUIT] = 0x1c;
    t.c_cc[VSUSP] = 0x1a;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    t.c_cc[VLNEXT] = 0x16;
    t.c_cc[VDISCARD] = 0x0f;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B38400);
    ::cfsetospeed(&t, B38400);
    return t;
}

struct ResizeRequest {
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    std::optional<std::uint16_t> width;
    std::optional<std::uint16_t> height;
};

// ---------------------------------------------------------------------------

struct SharedOsState {
    std::mutex termios_mu;
    std::optional<termios> orig_termios;
    std::shared_ptr<Registry> registry = std::make_shared<Registry>();
    std::atomic<std::uint32_t> next_terminal_id{0};

    std::mutex clients_mu;
    std::unordered_map<ClientId, std::shared_ptr<ClientSender>> client_senders;
    std::mutex resync_mu;
    std::unordered_set<ClientId> display_resync_clients;
    std::mutex hook_mu;
    std::function<void()> resync_render_hook;

    std::mutex resize_mu;
    std::optional<std::map<std::uint32_t, ResizeRequest>> cached_resizes;
};

class ServerOsInputOutput final : public ServerOsApi {
public:
    explicit ServerOsInputOutput(std::shared_ptr<SharedOsState> s) : s_(std::move(s)) {}

    Status set_terminal_size_using_terminal_id(std::uint32_t id, std::uint16_t cols, std::uint16_t rows,
                                               std::optional<std::uint16_t> width,
                                               std::optional<std::uint16_t> height) override {
        {
            std::lock_guard lock(s_->resize_mu);
            if (s_->cached_resizes) {
                (*s_->cached_resizes)[id] = ResizeRequest{cols, rows, width, height};
                return {};
            }
        }
        auto& reg = *s_->registry;
        std::lock_guard lock(reg.mu);
        auto it = reg.entries.find(id);
        if (it != reg.entries.end() && it->second.fd) {
            if (cols != 0 && rows != 0) {
                winsize ws{rows, cols, width.value_or(0), height.value_or(0)};
                ::ioctl(*it->second.fd, TIOCSWINSZ, &ws);
            }
            return {};
        }
        log_non_fatal(Error::msg("failed to find terminal fd for id " + std::to_string(id))
                          .context("failed to set terminal id " + std::to_string(id) + " to size (" +
                                   std::to_string(rows) + ", " + std::to_string(cols) + ")"),
                      std::source_location::current());
        return {};
    }

    Result<SpawnedTerminal> spawn_terminal(TerminalAction action, ChildExitCallback on_exit,
                                           std::optional<std::filesystem::path> default_editor) override {
        auto prepared = build_command(action, default_editor);
        if (!prepared) return Err(std::move(prepared).error().context("failed to spawn terminal"));
        const std::uint32_t id = s_->next_terminal_id.fetch_add(1);
        s_->registry->reserve(id);
        auto spawned = backend_spawn(std::move(prepared->command), std::move(prepared->failover),
                                     std::move(on_exit), id);
        if (spawned) return SpawnedTerminal{id, std::move(spawned->reader), spawned->child_pid};
        Error e = std::move(spawned).error();
        if (!command_not_found_for(e, id)) s_->registry->clear(id);
        return Err(std::move(e).context("failed to spawn terminal"));
    }

    Result<SpawnedTerminal> spawn_scrollback_editor(TerminalAction action, ChildExitCallback on_exit,
                                                    std::optional<std::filesystem::path> default_editor) override {
        return spawn_terminal(std::move(action), std::move(on_exit), std::move(default_editor));
    }

    Result<ReaderAndPid> spawn_terminal_with_reserved_id(TerminalAction action, ChildExitCallback on_exit,
                                                         std::optional<std::filesystem::path> default_editor,
                                                         std::uint32_t id) override {
        auto prepared = build_command(action, default_editor);
        auto ctx = "failed to activate previously reserved terminal " + std::to_string(id);
        if (!prepared) return Err(std::move(prepared).error().context(ctx));
        auto spawned =
            backend_spawn(std::move(prepared->command), std::move(prepared->failover), std::move(on_exit), id);
        if (spawned) return std::move(*spawned);
        return Err(std::move(spawned).error().context(ctx));
    }

    Result<std::uint32_t> reserve_terminal_id() override {
        const std::uint32_t id = s_->next_terminal_id.fetch_add(1);
        s_->registry->reserve(id);
        return id;
    }

    Result<std::size_t> write_to_tty_stdin(std::uint32_t id, std::span<const std::uint8_t> bytes) override {
        const std::string ctx = "failed to write to stdin of TTY ID " + std::to_string(id);
        int fd = -1;
        {
            auto& reg = *s_->registry;
            std::lock_guard lock(reg.mu);
            auto it = reg.entries.find(id);
            if (it == reg.entries.end() || !it->second.fd) {
                return Err(Error::msg("could not find raw file descriptor").context(ctx));
            }
            fd = *it->second.fd;
        }
        std::size_t written = 0;
        while (written < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                return Err(sys_error(errno).context(ctx));
            }
            if (n == 0) break;
            written += static_cast<std::size_t>(n);
        }
        return written;
    }

    Status tcdrain(std::uint32_t id) override {
        const std::string ctx = "failed to tcdrain to TTY ID " + std::to_string(id);
        auto& reg = *s_->registry;
        std::lock_guard lock(reg.mu);
        auto it = reg.entries.find(id);
        if (it == reg.entries.end() || !it->second.fd) {
            return Err(Error::msg("could not find raw file descriptor").context(ctx));
        }
        if (::tcdrain(*it->second.fd) != 0) return Err(sys_error(errno).context(ctx));
        return {};
    }

    Status kill(std::uint32_t pid) override { return signal_then_reap(pid, SIGHUP, "SIGHUP"); }
    Status terminate(std::uint32_t pid) override { return signal_then_reap(pid, SIGTERM, "SIGTERM"); }
    Status force_kill(std::uint32_t pid) override { return force_kill_pid(pid); }
    Status send_sigint(std::uint32_t pid) override {
        ::kill(static_cast<pid_t>(pid), SIGINT);
        return {};
    }

    std::shared_ptr<ServerOsApi> box_clone() const override { return std::make_shared<ServerOsInputOutput>(s_); }

    Status send_to_client(ClientId client_id, ServerToClientMsg message) override {
        const std::string ctx = "failed to send message to client " + std::to_string(client_id);
        std::lock_guard lock(s_->clients_mu);
        auto it = s_->client_senders.find(client_id);
        if (it == s_->client_senders.end()) return {};
        auto sender = it->second;
        Error error;
        switch (sender->enqueue(std::move(message))) {
            case EnqueueOutcome::Queued:
                if (sender->take_dropped_render()) mark_display_resync(client_id);
                return {};
            case EnqueueOutcome::Backpressure:
                spdlog::warn("client {} is processing server messages too slow", client_id);
                error = KorrinError(KorrinError::ClientTooSlow{client_id}).into_error();
                break;
            case EnqueueOutcome::Closed:
                error = Error::msg("client " + std::to_string(client_id) + " ipc mailbox closed");
                break;
        }
        if (client_send_is_backpressure(error)) {
            if (sender->take_dropped_render()) mark_display_resync(client_id);
        } else {
            s_->client_senders.erase(client_id);
            clear_display_resync(client_id);
        }
        return Err(std::move(error).context(ctx));
    }

    Result<ClientReceiver> new_client(ClientId client_id, IpcStream stream) override {
        auto dup = stream.try_clone_stream();
        if (!dup) {
            return Err(std::move(dup).error().context("failed to clone client " + std::to_string(client_id) +
                                                      " IPC stream"));
        }
        register_sender(client_id, std::move(*dup));
        return ClientReceiver(std::move(stream));
    }

    Result<ClientReceiver> new_client_with_reply(ClientId client_id, IpcStream stream,
                                                 IpcStream reply_stream) override {
        register_sender(client_id, std::move(reply_stream));
        return ClientReceiver(std::move(stream));
    }

    Status remove_client(ClientId client_id) override {
        std::lock_guard lock(s_->clients_mu);
        s_->client_senders.erase(client_id);
        clear_display_resync(client_id);
        return {};
    }

    Styling load_palette() override { return Styling{}; }

    std::optional<std::filesystem::path> get_cwd(std::uint32_t pid) override { return proc_cwd(pid); }

    std::pair<std::map<std::uint32_t, std::filesystem::path>, std::map<std::uint32_t, std::vector<std::string>>>
    get_cwds(const std::vector<std::uint32_t>& pids) override {
        std::map<std::uint32_t, std::filesystem::path> cwds;
        std::map<std::uint32_t, std::vector<std::string>> cmds;
        for (auto pid : pids) {
            if (auto c = proc_cwd(pid)) cwds[pid] = *c;
            if (auto a = proc_cmdline(pid); !a.empty()) cmds[pid] = std::move(a);
        }
        return {std::move(cwds), std::move(cmds)};
    }

    std::map<std::uint32_t, std::vector<std::string>> get_foreground_commands(
        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& terminal_and_pid,
        const std::optional<std::string>&) override {
        std::map<std::uint32_t, std::vector<std::string>> out;
        for (auto [terminal_id, pid] : terminal_and_pid) {
            std::optional<int> fd;
            {
                auto& reg = *s_->registry;
                std::lock_guard lock(reg.mu);
                auto it = reg.entries.find(terminal_id);
                if (it != reg.entries.end()) fd = it->second.fd;
            }
            std::uint32_t target = pid;
            if (fd) {
                pid_t pg = ::tcgetpgrp(*fd);
                if (pg > 0) target = static_cast<std::uint32_t>(pg);
            }
            if (auto a = proc_cmdline(target); !a.empty()) out[terminal_id] = std::move(a);
        }
        return out;
    }

    // Screen text may hold secrets: private files, and never a fixed name in
    // a shared folder that another user could have linked elsewhere.
    Status write_to_file(std::string contents, std::optional<std::filesystem::path> path) override {
        auto written = tab::write_dump_file(contents, path);
        if (!written) return Err(std::move(written.error()));
        return {};
    }

    Result<ReaderAndPid> re_run_command_in_terminal(std::uint32_t id, RunCommand command,
                                                    ChildExitCallback on_exit) override {
        {
            auto& reg = *s_->registry;
            std::lock_guard lock(reg.mu);
            auto it = reg.entries.find(id);
            if (it == reg.entries.end()) {
                return Err(Error::msg("terminal " + std::to_string(id) + " cannot be rerun because it is not registered"));
            }
            it->second = RegistryEntry{};
        }
        auto spawned = backend_spawn(std::move(command), std::nullopt, std::move(on_exit), id);
        if (spawned) return std::move(*spawned);
        Error e = std::move(spawned).error();
        if (!command_not_found_for(e, id)) s_->registry->clear(id);
        return Err(std::move(e));
    }

    Status clear_terminal_id(std::uint32_t id) override {
        s_->registry->clear(id);
        return {};
    }

    void cache_resizes() override {
        std::lock_guard lock(s_->resize_mu);
        if (!s_->cached_resizes) s_->cached_resizes.emplace();
    }

    void apply_cached_resizes() override {
        std::optional<std::map<std::uint32_t, ResizeRequest>> cache;
        {
            std::lock_guard lock(s_->resize_mu);
            cache = std::move(s_->cached_resizes);
            s_->cached_resizes.reset();
        }
        if (!cache) return;
        for (auto& [id, r] : *cache) (void)set_terminal_size_using_terminal_id(id, r.cols, r.rows, r.width, r.height);
    }

    bool display_resync_pending() override {
        std::lock_guard lock(s_->resync_mu);
        return !s_->display_resync_clients.empty();
    }

    std::vector<ClientId> take_display_resync_clients() override {
        std::lock_guard lock(s_->resync_mu);
        std::vector<ClientId> out(s_->display_resync_clients.begin(), s_->display_resync_clients.end());
        s_->display_resync_clients.clear();
        return out;
    }

    void bind_resync_render(std::function<void()> render) override {
        std::lock_guard lock(s_->hook_mu);
        s_->resync_render_hook = std::move(render);
    }

    // -----------------------------------------------------------------------
    Result<PreparedCommand> build_command(const TerminalAction& action,
                                          const std::optional<std::filesystem::path>& default_editor) {
        return build_terminal_command(action, default_editor);
    }

private:
    void register_sender(ClientId client_id, IpcStream writer_stream) {
        auto sender = std::make_shared<ClientSender>(client_id, std::move(writer_stream));
        std::lock_guard lock(s_->clients_mu);
        s_->client_senders[client_id] = std::move(sender);
    }

    void mark_display_resync(ClientId client_id) {
        {
            std::lock_guard lock(s_->resync_mu);
            s_->display_resync_clients.insert(client_id);
        }
        std::lock_guard lock(s_->hook_mu);
        if (s_->resync_render_hook) s_->resync_render_hook();
    }
    void clear_display_resync(ClientId client_id) {
        std::lock_guard lock(s_->resync_mu);
        s_->display_resync_clients.erase(client_id);
    }

    static bool command_not_found_for(const Error& e, std::uint32_t id) {
        if (auto* k = e.root_as<KorrinError>()) {
            if (auto* c = std::get_if<KorrinError::CommandNotFound>(&k->kind)) return c->terminal_id == id;
        }
        return false;
    }

    Result<ReaderAndPid> backend_spawn(RunCommand command, std::optional<RunCommand> failover,
                                       ChildExitCallback on_exit, std::uint32_t id) {
        auto& reg = *s_->registry;
        {
            std::lock_guard lock(reg.mu);
            auto it = reg.entries.find(id);
            if (it == reg.entries.end()) {
                return Err(Error::msg("terminal " + std::to_string(id) + " was not reserved before spawn"));
            }
            if (it->second.fd) {
                return Err(Error::msg("terminal " + std::to_string(id) + " is already active and cannot be spawned again"));
            }
        }
        std::optional<termios> modes;
        {
            std::lock_guard lock(s_->termios_mu);
            modes = s_->orig_termios;
        }
        int master = -1;
        auto monitor = handle_terminal(std::move(command), std::move(failover), modes, std::move(on_exit), id, master);
        if (!monitor) return Err(std::move(monitor).error());
        int flags = ::fcntl(master, F_GETFL);
        if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) < 0) {
            int err = errno;
            ::close(master);
            return Err(sys_error(err).context("failed to create async reader"));
        }
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        const std::uint32_t pid = static_cast<std::uint32_t>(monitor->pid);
        std::uint64_t activation = 0;
        std::unique_lock lock(reg.mu);
        auto it = reg.entries.find(id);
        if (it == reg.entries.end()) {
            lock.unlock();
            ::close(master);
            return Err(Error::msg("terminal " + std::to_string(id) + " reservation vanished while its child was spawning"));
        }
        if (it->second.fd) {
            lock.unlock();
            ::close(master);
            return Err(Error::msg("terminal " + std::to_string(id) + " became active while its child was spawning"));
        }
        activation = reg.next_activation++;
        it->second = RegistryEntry{master, activation};
        auto reader = std::make_unique<RawFdReader>(master, s_->registry, id, activation);
        try {
            std::thread([m = std::move(*monitor), id]() mutable {
                set_current_thread_name("pty-child-monitor-" + std::to_string(id));
                run_child_monitor(std::move(m));
            }).detach();
        } catch (const std::system_error& e) {
            it->second = RegistryEntry{};
            lock.unlock();
            return Err(Error::msg(e.what()).context("failed to spawn Unix child-monitor thread"));
        }
        return ReaderAndPid{std::move(reader), pid};
    }

    Result<ChildMonitor> handle_terminal(RunCommand command, std::optional<RunCommand> failover,
                                         const std::optional<termios>& modes, ChildExitCallback on_exit,
                                         std::uint32_t id, int& master_out) {
        const std::string shown = command.command.string();
        if (!command_exists(command)) {
            return Err(KorrinError(KorrinError::CommandNotFound{id, shown})
                           .into_error()
                           .context("failed to open PTY for command '" + shown + "'"));
        }
        termios t = modes ? *modes : baseline_termios();
        t.c_iflag |= ICRNL;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ECHO | ISIG | ICANON | IEXTEN;
        int master = -1, slave = -1;
        if (::openpty(&master, &slave, nullptr, &t, nullptr) != 0) {
            int err = errno;
            if (failover) {
                auto again = handle_terminal(std::move(*failover), std::nullopt, modes, std::move(on_exit), id, master_out);
                if (!again) return Err(std::move(again).error().context("failed to spawn child terminal"));
                return again;
            }
            auto e = sys_error(err).context("failed to start pty").context("failed to spawn child terminal");
            spdlog::error("{}", e.debug());
            return Err(std::move(e));
        }
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);

        // Everything the child needs is built before the fork: between fork
        // and exec only async-signal-safe calls are allowed.
        std::optional<std::string> cwd;
        if (command.cwd) {
            const auto dir = command.cwd->string();
            struct stat st {};
            if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                cwd = dir;
            } else {
                spdlog::error("Failed to set CWD for new pane. '{}' does not exist or is not a folder", dir);
            }
        }
        std::vector<std::string> argv_s{shown};
        for (auto& a : command.args) argv_s.push_back(a);
        std::vector<char*> argv;
        for (auto& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_s;
        const std::string idtext = std::to_string(id);
        for (char** e = environ; e && *e; ++e) {
            std::string_view kv(*e);
            if (kv.starts_with("TERM=") || kv.starts_with("HY_LOOM_PANE_ID=") || kv.starts_with("KORRIN_PANE_ID=")) {
                continue;
            }
            env_s.emplace_back(kv);
        }
        env_s.push_back("TERM=xterm-256color");
        env_s.push_back("HY_LOOM_PANE_ID=" + idtext);
        env_s.push_back("KORRIN_PANE_ID=" + idtext);
        std::vector<char*> envp;
        for (auto& e : env_s) envp.push_back(e.data());
        envp.push_back(nullptr);

        pid_t pid = ::fork();
        if (pid == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            ::signal(SIGPIPE, SIG_DFL);
            ::signal(SIGHUP, SIG_DFL);
            ::close(master);
            if (::login_tty(slave) != 0) ::_exit(127);
            ::syscall(SYS_close_range, 3u, ~0u, 0u);
            if (cwd) [[maybe_unused]] auto r = ::chdir(cwd->c_str());
            ::execvpe(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (pid < 0) {
            int err = errno;
            ::close(master);
            ::close(slave);
            return Err(sys_error(err).context("failed to open PTY for command '" + shown + "'"));
        }
        ChildMonitor m;
        m.command = std::move(command);
        m.slave_fd = slave;
        m.pid = pid;
        m.callback = std::move(on_exit);
        m.terminal_id = id;
        master_out = master;
        return m;
    }

    std::shared_ptr<SharedOsState> s_;
};

}  // namespace

std::shared_ptr<ServerOsApi> get_server_os_input() {
    auto s = std::make_shared<SharedOsState>();
    termios t{};
    if (::tcgetattr(0, &t) == 0) {
        s->orig_termios = t;
    } else {
        spdlog::warn("Starting a server without a controlling terminal, using the default termios configuration.");
    }
    install_termination_signal_hub();
    return std::make_shared<ServerOsInputOutput>(std::move(s));
}

}  // namespace korrin
