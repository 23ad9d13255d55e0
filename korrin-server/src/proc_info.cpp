#include "proc_info.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace korrin {

std::optional<std::filesystem::path> proc_cwd(std::uint32_t pid) {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
    if (ec) return std::nullopt;
    return p;
}

std::vector<std::string> proc_cmdline(std::uint32_t pid) {
    // Argument lists are bounded by the system; read at most 256 KiB so an
    // odd /proc entry never costs more.
    constexpr std::size_t LIMIT = 256 * 1024;
    std::vector<std::string> out;
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    std::string data;
    char buf[4096];
    while (data.size() < LIMIT) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::size_t start = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\0') {
            out.push_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < data.size()) out.push_back(data.substr(start));
    return out;
}

}  // namespace korrin
