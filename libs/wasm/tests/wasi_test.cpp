#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hy/wasm/module.h"
#include "hy/wasm/runtime.h"
#include "hy/wasm/typed_func.h"
#include "hy/wasm/wasi.h"
#include "module_builder.h"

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

// fd_write(1, iovs = 1024, n, nwritten = 0): every iovec may name the same
// page, so one call can ask for far more than the guest's memory.
TEST(WasiStreams, StandardOutputQueueIsBounded) {
  using namespace test;
  const Bytes fd_write_type = func_type({I32, I32, I32, I32}, {I32});
  Bytes bytes = module({
      section(1, vec({fd_write_type, func_type({I32}, {I32})})),
      section(2, vec({cat({str("wasi_snapshot_preview1"), str("fd_write"), Bytes{0x00}, leb(0)})})),
      section(3, vec({leb(1)})),
      section(5, vec({Bytes{0x00, 0x01}})),
      section(7, vec({cat({str("flood"), Bytes{0x00}, leb(1)}), cat({str("memory"), Bytes{0x02}, leb(0)})})),
      section(10, vec({body({0x41, 0x01, 0x41, 0x80, 0x08, 0x20, 0x00, 0x41, 0x00, 0x10, 0x00})})),
  });
  auto module = compile(bytes);
  ASSERT_TRUE(module.ok()) << module.error().full_text();
  auto out = std::make_shared<wasi::ByteQueue>(1 << 20);
  wasi::Config config;
  config.stdout_stream = out;
  auto ctx = wasi::Context::create(config);
  ASSERT_TRUE(ctx.ok());
  wasi::Context* raw = ctx->get();
  Linker linker;
  wasi::add_to_linker(linker, [raw](Caller&) { return raw; });
  Store store(StoreLimits::plugin());
  auto inst = linker.instantiate(store, *module);
  ASSERT_TRUE(inst.ok()) << inst.error().full_text();
  MemoryInst* memory = (*inst)->memory("memory");
  ASSERT_NE(memory, nullptr);
  const uint32_t count = 2000;  // 2000 x 64 KiB = 125 MiB asked for
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t iov[2] = {0, 65536};
    std::memcpy(memory->data + 1024 + i * 8, iov, sizeof iov);
  }
  auto r = (*inst)->call("flood", std::vector<Value>{Value::i32(static_cast<int32_t>(count))});
  ASSERT_TRUE(r.ok()) << r.error().full_text();
  EXPECT_EQ((*r)[0].as_i32(), 29) << "refused with an I/O error";
  EXPECT_EQ(out->size(), 1u << 20);

  wasi::ByteQueue small(3);
  const uint8_t four[] = {1, 2, 3, 4};
  EXPECT_FALSE(small.write(four));
  EXPECT_EQ(small.size(), 0u) << "a refused write leaves nothing behind";
  EXPECT_TRUE(small.write(std::span<const uint8_t>(four, 3)));
  EXPECT_GT(wasi::ByteQueue::DEFAULT_CAPACITY, 0u);
}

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

  // 16 MiB of memory at most, and a refused growth traps under plugin limits.
  auto blocks = (*inst)->call("grow_until_refused");
  ASSERT_FALSE(blocks.ok());
  EXPECT_EQ(blocks.error().kind, ErrorKind::Trap);
}

TEST(WasiProbe, RawCallsCannotLeaveTheFolder) {
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  write_file(data / "input.txt", "from the host");
  write_file(tmp.path() / "outside.txt", "secret");
  fs::create_directory_symlink("..", data / "link-out");

  auto module = compile(std::span<const uint8_t>(hy_wasm_probe_module, hy_wasm_probe_module_size));
  ASSERT_TRUE(module.ok());
  auto out = std::make_shared<wasi::ByteQueue>();
  wasi::Config config;
  config.stdout_stream = out;
  config.preopens = {{"/data", data}};
  auto ctx = wasi::Context::create(config);
  ASSERT_TRUE(ctx.ok());
  wasi::Context* raw = ctx->get();
  Linker linker;
  wasi::add_to_linker(linker, [raw](Caller&) { return raw; });
  define_typed(linker, "korrin", "host_run_plugin_command", [](Caller&) {});
  Store store(StoreLimits::plugin());
  auto inst = linker.instantiate(store, *module);
  ASSERT_TRUE(inst.ok()) << inst.error().full_text();
  ASSERT_TRUE((*inst)->call("raw_escapes").ok());
  // 76: not capable. Creating a link whose text points away is allowed, but
  // it is never followed out of the folder.
  EXPECT_EQ(text_of(out->drain()),
            "open absolute: 76\n"
            "open parent: 76\n"
            "open through link: 76\n"
            "link out: 76\n"
            "link in from outside: 76\n"
            "symlink absolute: 0\n"
            "symlink parent: 0\n"
            "open planted link: 76\n"
            "rename through link: 76\n"
            "rename from outside: 76\n");
  EXPECT_FALSE(fs::exists(tmp.path() / "linked.txt"));
  EXPECT_FALSE(fs::exists(data / "pulled.txt"));
  EXPECT_FALSE(fs::exists(tmp.path() / "moved.txt"));
  EXPECT_TRUE(fs::exists(tmp.path() / "outside.txt"));
  EXPECT_TRUE(fs::exists(data / "input.txt"));
}
#endif

}  // namespace
}  // namespace hy::wasm
