#pragma once
// Starting a child under a keeper that is a child subreaper: whatever the
// child leaves behind is adopted by the keeper and killed when the child
// ends. Everything the keeper does after the fork is async-signal-safe, as
// it runs inside a multi-threaded process.

#include <sys/types.h>

namespace hy::platform::detail {

struct ContainedSpawn {
    const char* program;
    char* const* argv;
    char* const* envp;
    int stdin_fd;
    int stdout_fd;
    int stderr_fd;
    const char* working_dir;  // null: unchanged
};

// The keeper's pid (leader of its own process group), or -errno. The keeper
// ends as the program ended (same exit status or signal).
pid_t spawn_contained(const ContainedSpawn& launch);

}  // namespace hy::platform::detail
