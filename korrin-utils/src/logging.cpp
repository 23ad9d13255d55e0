#include "logging.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "consts.hpp"

namespace korrin {

namespace fs = std::filesystem;

namespace {

std::string fit(std::string text, std::size_t min, std::size_t max) {
    if (text.size() > max) text.resize(max);
    if (text.size() < min) text.append(min - text.size(), ' ');
    return text;
}

const char* level_text(LogLevel level) {
    switch (level) {
        case LogLevel::Trace: return "TRACE";
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO";
        case LogLevel::Warn: return "WARN";
        case LogLevel::Error: return "ERROR";
    }
    return "INFO";
}

const char* level_colour(LogLevel level) {
    switch (level) {
        case LogLevel::Error: return "\x1b[31m";
        case LogLevel::Warn: return "\x1b[33m";
        case LogLevel::Info: return "\x1b[34m";
        case LogLevel::Debug: return "\x1b[36m";
        case LogLevel::Trace: return "\x1b[90m";
    }
    return "";
}

Status make_private_dir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Err(Error::msg("cannot create " + dir.string() + ": " + ec.message()));
    if (::chmod(dir.c_str(), 0700) != 0) return Err(Error::msg("cannot restrict " + dir.string() + ": " + std::strerror(errno)));
    return {};
}

bool process_is_server() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(cmdline, arg, '\0')) {
        if (arg == "--server" || arg.rfind("--server=", 0) == 0) return true;
    }
    return false;
}

}  // namespace

std::string format_log_line(const LogRecord& r, const std::string& thread_name) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03lld", static_cast<long long>(ms));
    std::string module = r.module_path.empty() ? r.target : r.module_path;
    return std::string(level_colour(r.level)) + fit(level_text(r.level), 6, 6) + "\x1b[0m |" + fit(module, 25, 25) +
           "| " + date + millis + " [" + fit(thread_name, 10, 15) + "] " + r.file + ":" + std::to_string(r.line) +
           ": " + r.message + " \n";
}

LazyRollingFileAppender::LazyRollingFileAppender(fs::path path, std::uint64_t roll_size, bool is_client)
    : path_(std::move(path)), roll_size_(roll_size), is_client_(is_client) {}

LazyRollingFileAppender::~LazyRollingFileAppender() {
    if (fd_ >= 0) ::close(fd_);
}

Status LazyRollingFileAppender::open() {
    const fs::path dir = path_.parent_path();
    if (auto r = make_private_dir(dir); !r) return r;
    if (is_client_ && dir.filename().string() == "client-" + std::to_string(::getpid())) {
        int m = ::open((dir / ".hy-loom-cli-client").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m >= 0) {
            ::fchmod(m, 0600);
            ::close(m);
        }
    }
    // Parents under the temporary folder are private too.
    for (fs::path p = dir.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
        if (p == korrin_tmp_dir() || p == korrin_tmp_log_root()) ::chmod(p.c_str(), 0700);
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return Err(Error::msg("cannot open " + path_.string() + ": " + std::strerror(errno)));
    ::fchmod(fd_, 0600);
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return {};
}

Status LazyRollingFileAppender::append(const std::string& line) {
    if (fd_ < 0) {
        if (auto r = open(); !r) return r;
    }
    if (size_ >= roll_size_) {
        ::close(fd_);
        fd_ = -1;
        fs::path rolled = path_.parent_path() / "hy-loom.log.old.0";
        if (::rename(path_.c_str(), rolled.c_str()) != 0) {
            return Err(Error::msg("cannot roll " + path_.string() + ": " + std::strerror(errno)));
        }
        ::chmod(rolled.c_str(), 0600);
        if (auto r = open(); !r) return r;
    }
    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err(Error::msg("cannot write " + path_.string() + ": " + std::strerror(errno)));
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
        size_ += static_cast<std::uint64_t>(n);
    }
    return {};
}

void configure_logger() {
    struct Sink {
        std::mutex mu;
        std::unique_ptr<LazyRollingFileAppender> appender;
    };
    auto sink = std::make_shared<Sink>();
    set_log_sink([sink](const LogRecord& record) {
        if (record.level == LogLevel::Trace || record.level == LogLevel::Debug) return;
        char name[32] = {0};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::string line = format_log_line(record, name);
        std::lock_guard lock(sink->mu);
        if (!sink->appender) {
            sink->appender =
                std::make_unique<LazyRollingFileAppender>(korrin_tmp_log_file(), LOG_ROLL_SIZE, !process_is_server());
        }
        if (auto r = sink->appender->append(line); !r) {
            std::string msg = "hy-loom: log write failed: " + r.error().display() + "\n";
            (void)!::write(STDERR_FILENO, msg.data(), msg.size());
        }
    });
}

void spawn_client_log_reaper() {
    const fs::path root = korrin_tmp_log_root();
    if (!make_private_dir(root)) return;
    int lock = ::open((root / ".reaper.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return;
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return;
    }
    std::thread([root, lock] {
        pthread_setname_np(pthread_self(), "hy-loom-client-");
        (void)lock;  // held for the life of the process
        while (true) {
            std::size_t scanned = 0, skipped = 0, reaped = 0;
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(root, ec)) {
                if (reaped >= 2000) break;
                const std::string name = entry.path().filename().string();
                if (name.rfind("client-", 0) != 0 || name.size() == 7 || name.size() > 17) continue;
                if (name.find_first_not_of("0123456789", 7) != std::string::npos) continue;
                unsigned long long pid = std::stoull(name.substr(7));
                if (pid > 0xffffffffull) continue;
                ++scanned;
                std::error_code e2;
                const bool dir = fs::is_directory(fs::symlink_status(entry.path(), e2));
                const bool marked = fs::is_regular_file(fs::symlink_status(entry.path() / ".hy-loom-cli-client", e2));
                auto gone = [&] { return pid >= 1 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; };
                auto mtime = fs::last_write_time(entry.path(), e2);
                const bool old = !e2 && fs::file_time_type::clock::now() - mtime >= std::chrono::seconds(60);
                if (!dir || !marked || !gone() || !old || !gone()) {
                    ++skipped;
                    continue;
                }
                fs::remove_all(entry.path(), e2);
                if (e2) {
                    ++skipped;
                    log_at(LogLevel::Debug, "hy_loom::logging", "failed to reap " + entry.path().string() + ": " + e2.message());
                } else {
                    ++reaped;
                }
            }
            if (reaped > 0) {
                log_at(LogLevel::Info, "hy_loom::logging",
                       "reaped " + std::to_string(reaped) + " orphan client log dir(s) (scanned " + std::to_string(scanned) +
                           ", skipped " + std::to_string(skipped) + ")");
            }
            std::this_thread::sleep_for(std::chrono::minutes(5));
        }
    }).detach();
}

}  // namespace korrin
