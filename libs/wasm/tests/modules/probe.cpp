// A guest that exercises what plugins rely on: one host function, standard
// output, a preopened folder and a typed export.

#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <wasi/api.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" __attribute__((import_module("korrin"), import_name("host_run_plugin_command"))) void
host_run_plugin_command();

extern "C" __attribute__((export_name("add"))) int add(int a, int b) { return a + b; }

extern "C" __attribute__((export_name("grow_until_refused"))) int grow_until_refused() {
  std::vector<char*> blocks;
  for (int i = 0; i < 1000; ++i) {
    char* p = static_cast<char*>(malloc(1 << 20));
    if (!p) break;
    blocks.push_back(p);
  }
  return static_cast<int>(blocks.size());
}

extern "C" __attribute__((export_name("exit_with"))) void exit_with(int code) { std::exit(code); }

static const char* outcome(int r) { return r == 0 ? "ok" : std::strerror(errno); }

// Creates, renames, stats and removes entries inside the folder, and tries to
// move a file out of it.
extern "C" __attribute__((export_name("exercise_paths"))) void exercise_paths() {
  std::printf("mkdir: %s\n", outcome(mkdir("/data/sub", 0755)));
  std::printf("rename in: %s\n", outcome(std::rename("/data/output.txt", "/data/sub/moved.txt")));
  std::printf("rename out: %s\n", outcome(std::rename("/data/sub/moved.txt", "/data/../stolen.txt")));
  struct stat st {};
  std::printf("stat: %s %lld\n", outcome(stat("/data/sub/moved.txt", &st)), static_cast<long long>(st.st_size));
  std::printf("unlink: %s\n", outcome(unlink("/data/sub/moved.txt")));
  std::printf("rmdir: %s\n", outcome(rmdir("/data/sub")));
  std::printf("mkdir outside: %s\n", outcome(mkdir("/data/link-out/made", 0755)));
  std::fflush(stdout);
}

// The same escapes through the raw system interface, below the C library's
// own path handling: descriptor 3 is the preopened /data.
extern "C" __attribute__((export_name("raw_escapes"))) void raw_escapes() {
  const __wasi_rights_t read = __WASI_RIGHTS_FD_READ;
  __wasi_fd_t fd = 0;
  std::printf("open absolute: %d\n", __wasi_path_open(3, 0, "/etc/hostname", 0, read, 0, 0, &fd));
  std::printf("open parent: %d\n", __wasi_path_open(3, 0, "../outside.txt", 0, read, 0, 0, &fd));
  std::printf("open through link: %d\n",
              __wasi_path_open(3, __WASI_LOOKUPFLAGS_SYMLINK_FOLLOW, "link-out/outside.txt", 0, read, 0, 0, &fd));
  std::printf("link out: %d\n", __wasi_path_link(3, 0, "input.txt", 3, "../linked.txt"));
  std::printf("link in from outside: %d\n", __wasi_path_link(3, 0, "link-out/outside.txt", 3, "pulled.txt"));
  std::printf("symlink absolute: %d\n", __wasi_path_symlink("/etc/hostname", 3, "sym-abs"));
  std::printf("symlink parent: %d\n", __wasi_path_symlink("../outside.txt", 3, "sym-up"));
  std::printf("open planted link: %d\n",
              __wasi_path_open(3, __WASI_LOOKUPFLAGS_SYMLINK_FOLLOW, "sym-up", 0, read, 0, 0, &fd));
  std::printf("rename through link: %d\n", __wasi_path_rename(3, "input.txt", 3, "link-out/moved.txt"));
  std::printf("rename from outside: %d\n", __wasi_path_rename(3, "link-out/outside.txt", 3, "taken.txt"));
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  std::printf("args:");
  for (int i = 0; i < argc; ++i) std::printf(" %s", argv[i]);
  const char* env = std::getenv("PROBE");
  std::printf("; PROBE=%s\n", env ? env : "(none)");
  std::printf("hello from the guest\n");
  std::fflush(stdout);
  host_run_plugin_command();

  // Reads a file of the preopened folder and lists the folder, sorted.
  if (FILE* f = std::fopen("/data/input.txt", "r")) {
    char buf[128] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::printf("input: %.*s\n", static_cast<int>(n), buf);
  } else {
    std::printf("input: missing (%d)\n", errno);
  }
  std::vector<std::string> names;
  if (DIR* d = opendir("/data")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::printf("entries:");
  for (const auto& n : names) std::printf(" %s", n.c_str());
  std::printf("\n");

  // Leaving the folder must fail, whichever way is tried.
  const char* escapes[] = {"/data/../outside.txt", "/data/link-out/outside.txt", "/data/abs-link"};
  for (const char* p : escapes) {
    int fd = open(p, O_RDONLY);
    std::printf("escape %s: %s\n", p, fd < 0 ? "refused" : "OPENED");
    if (fd >= 0) close(fd);
  }

  if (FILE* f = std::fopen("/data/output.txt", "w")) {
    std::fputs("written by the guest", f);
    std::fclose(f);
  }
  return 0;
}
