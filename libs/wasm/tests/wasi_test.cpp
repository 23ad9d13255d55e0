#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hy/wasm/module.h"
#include "hy/wasm/runtime.h"
#include "hy/wasm/typed_func.h"
#include "hy/wasm/wasi.h"

namespace fs = std::filesystem;

namespace hy::wasm {
namespace {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "hy-wasm-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string text_of(std::vector<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(WasiContext, PreopensTakeDescriptorsFromThreeAndSkipMissingFolders) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "cache");
  fs::create_directories(tmp.path() / "tmp");
  wasi::Config config;
  config.preopens = {{"/host", tmp.path() / "no-host"},
                     {"/data", tmp.path() / "no-data"},
                     {"/cache", tmp.path() / "cache"},
                     {"/tmp", tmp.path() / "tmp"}};
  std::vector<std::string> warnings;
  auto ctx = wasi::Context::create(config, &warnings);
  ASSERT_TRUE(ctx.ok());
  const auto pre = (*ctx)->preopened();
  ASSERT_EQ(pre.size(), 2u);
  EXPECT_EQ(pre[0], (std::pair<uint32_t, std::string>{3, "/cache"}));
  EXPECT_EQ(pre[1], (std::pair<uint32_t, std::string>{4, "/tmp"}));
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].rfind("Failed to mount directory \"", 0), 0u);
}

TEST(WasiContext, LinksTheWholePreviewOneSet) {
  EXPECT_EQ(wasi::function_names().size(), 46u);
  Linker linker;
  wasi::add_to_linker(linker, [](Caller&) -> wasi::Context* { return nullptr; });
  for (const auto& name : wasi::function_names())
    EXPECT_TRUE(linker.has("wasi_snapshot_preview1", name)) << name;
}

#ifdef HY_WASM_HAVE_PROBE
extern "C" const unsigned char hy_wasm_probe_module[];
extern "C" const unsigned long hy_wasm_probe_module_size;

TEST(WasiProbe, ArgumentsAndEnvironmentAreWhatTheHostConfigured) {
  auto module = compile(std::span<const uint8_t>(hy_wasm_probe_module, hy_wasm_probe_module_size));
  ASSERT_TRUE(module.ok());
  auto out = std::make_shared<wasi::ByteQueue>();
  wasi::Config config;
  config.args = {"probe", "one", "two"};
  config.env = {"PROBE=set by host"};
  config.stdout_stream = out;
  auto ctx = wasi::Context::create(config);
  ASSERT_TRUE(ctx.ok());
  wasi::Context* raw = ctx->get();
  Linker linker;
  wasi::add_to_linker(linker, [raw](Caller&) { return raw; });
  define_typed(linker, "korrin", "host_run_plugin_command", [](Caller&) {});
  Store store;
  auto inst = linker.instantiate(store, *module);
  ASSERT_TRUE(inst.ok());
  ASSERT_TRUE((*inst)->call("_start").ok());
  // Without a preopened folder the guest finds no file at all.
  const std::string text = text_of(out->drain());
  EXPECT_EQ(text.rfind("args: probe one two; PROBE=set by host\nhello from the guest\ninput: missing", 0), 0u)
      << text;
}
#endif

TEST(WasiStreams, QueuesAndLineStreamsKeepOrder) {
  wasi::ByteQueue q;
  const uint8_t ab[] = {'a', 'b'};
  const uint8_t c[] = {'c'};
  q.write(ab);
  q.write(c);
  uint8_t one[1];
  EXPECT_EQ(q.read(one), 1u);
  EXPECT_EQ(one[0], 'a');
  EXPECT_EQ(text_of(q.drain()), "bc");
  EXPECT_EQ(q.size(), 0u);

  std::vector<std::string> lines;
  {
    wasi::LineStream s([&](std::string_view l) { lines.emplace_back(l); });
    const std::string text = "one\ntwo\nthr";
    s.write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
  }
  EXPECT_EQ(lines.back(), "thr");
}

#ifdef HY_WASM_HAVE_PROBE
struct ProbeEnv {
  std::unique_ptr<wasi::Context> wasi;
  std::shared_ptr<wasi::ByteQueue> out = std::make_shared<wasi::ByteQueue>();
  std::vector<std::string> seen_by_host;
};

TEST(WasiProbe, GuestBuiltByTheToolchainRunsConfinedToItsFolder) {
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  write_file(data / "input.txt", "from the host");
  write_file(tmp.path() / "outside.txt", "secret");
  fs::create_directory_symlink("..", data / "link-out");
  fs::create_symlink(tmp.path() / "outside.txt", data / "abs-link");

  auto module = compile(std::span<const uint8_t>(hy_wasm_probe_module, hy_wasm_probe_module_size));
  ASSERT_TRUE(module.ok()) << module.error().full_text();

  ProbeEnv env;
  wasi::Config config;
  config.stdout_stream = env.out;
  config.preopens = {{"/data", data}};
  auto ctx = wasi::Context::create(config);
  ASSERT_TRUE(ctx.ok());
  env.wasi = std::move(*ctx);

  Linker linker;
  wasi::add_to_linker(linker, [](Caller& c) { return (*c.data<ProbeEnv*>())->wasi.get(); });
  linker.define_func("korrin", "host_run_plugin_command", FuncType{},
                     [](Caller& c, std::span<const Value>, std::span<Value>) -> Result<void> {
                       ProbeEnv* e = *c.data<ProbeEnv*>();
                       e->seen_by_host.push_back(text_of(e->out->drain()));
                       return {};
                     });
  Store store(StoreLimits::plugin());
  store.data() = &env;
  auto inst = linker.instantiate(store, *module);
  ASSERT_TRUE(inst.ok()) << inst.error().full_text();
  auto run = (*inst)->call("_start");
  ASSERT_TRUE(run.ok()) << run.error().full_text();

  EXPECT_EQ(env.seen_by_host, std::vector<std::string>{"args:; PROBE=(none)\nhello from the guest\n"});
  EXPECT_EQ(text_of(env.out->drain()),
            "input: from the host\n"
            "entries: abs-link input.txt link-out\n"
            "escape /data/../outside.txt: refused\n"
            "escape /data/link-out/outside.txt: refused\n"
            "escape /data/abs-link: refused\n");
  EXPECT_EQ(read_file(data / "output.txt"), "written by the guest");

  auto sum = (*inst)->call("add", std::vector<Value>{Value::i32(40), Value::i32(2)});
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ((*sum)[0].as_i32(), 42);

  auto paths = (*inst)->call("exercise_paths");
  ASSERT_TRUE(paths.ok()) << paths.error().full_text();
  EXPECT_EQ(text_of(env.out->drain()),
            "mkdir: ok\n"
            "rename in: ok\n"
            "rename out: Capabilities insufficient\n"
            "stat: ok 20\n"
            "unlink: ok\n"
            "rmdir: ok\n"
            "mkdir outside: Capabilities insufficient\n");
  EXPECT_FALSE(fs::exists(tmp.path() / "stolen.txt"));
  EXPECT_FALSE(fs::exists(tmp.path() / "made"));

  auto exit = (*inst)->call("exit_with", std::vector<Value>{Value::i32(7)});
  ASSERT_FALSE(exit.ok());
  EXPECT_EQ(exit.error().kind, ErrorKind::Exit);
  EXPECT_EQ(exit.error().exit_code, 7);

  // 16 MiB of memory at most: the allocator is refused well before 1000 MiB.
  auto blocks = (*inst)->call("grow_until_refused");
  if (blocks.ok()) {
    EXPECT_LT((*blocks)[0].as_i32(), 16);
  } else {
    EXPECT_EQ(blocks.error().kind, ErrorKind::Trap);
  }
}
#endif

}  // namespace
}  // namespace hy::wasm
