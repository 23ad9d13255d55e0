#include "server_support.hpp"

#include <fcntl.h>

namespace hy::web::testing {

pid_t spawn_server(const std::vector<std::string>& args, const std::vector<std::string>& env, int out_fd, int err_fd) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_fd, 1);
        if (err_fd >= 0) ::dup2(err_fd, 2);
        std::vector<std::string> argv_s{HY_SERVER_BIN};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_copy = env;
        for (auto& e : env_copy) envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(HY_SERVER_BIN, argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

RunResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    pid_t pid = spawn_server(args, env, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    RunResult r;
    r.out = read_for(out[0], std::chrono::seconds(20));
    r.err = read_for(err[0], std::chrono::seconds(20));
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace hy::web::testing
