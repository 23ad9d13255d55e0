#include "platform/rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace hy::platform {

Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto exists_error = [&] {
        Error e{ErrorKind::AlreadyExists,
                "cannot rename " + from.string() + " to " + to.string() + ": " + to.string() +
                    " already exists",
                EEXIST};
        return e;
    };
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    int err = errno;
    if (err == EEXIST) return exists_error();
    if (err != EINVAL && err != ENOSYS)
        return system_error("rename " + from.string() + " to " + to.string(), err);

    // Some file systems lack the no-replace flag. link() never replaces, so
    // link then unlink gives the same guarantee for files (not folders).
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return exists_error();
        return system_error("rename " + from.string() + " to " + to.string(), err);
    }
    if (::unlink(from.c_str()) != 0) return system_error("remove " + from.string(), errno);
    return {};
}

}  // namespace hy::platform
