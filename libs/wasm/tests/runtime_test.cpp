#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "hy/wasm/module.h"
#include "hy/wasm/runtime.h"
#include "hy/wasm/typed_func.h"
#include "module_builder.h"

namespace hy::wasm {
namespace {

using namespace test;

std::shared_ptr<const Module> must_compile(const Bytes& bytes) {
  auto m = compile(bytes);
  EXPECT_TRUE(m.ok()) << (m.ok() ? "" : m.error().full_text());
  return m.ok() ? *m : nullptr;
}

Bytes export_func(const char* name, uint32_t index) { return cat({str(name), Bytes{0x00}, leb(index)}); }

// div(a, b) = a / b (signed); loop() recurses forever; oob() loads past memory;
// stop() hits unreachable.
Bytes trap_module() {
  return module({
      section(1, vec({func_type({I32, I32}, {I32}), func_type({}, {}), func_type({}, {I32})})),
      section(3, vec({leb(0), leb(1), leb(2), leb(1)})),
      section(5, vec({Bytes{0x00, 0x01}})),
      section(7, vec({export_func("div", 0), export_func("loop", 1), export_func("oob", 2),
                      export_func("stop", 3)})),
      section(10, vec({body({0x20, 0, 0x20, 1, 0x6D}), body({0x10, 1}),
                       body({0x41, 0x80, 0x80, 0x04, 0x28, 0x02, 0x00}), body({0x00})})),
  });
}

TEST(Runtime, TrapsAreValuesWithTheSuiteMessages) {
  auto m = must_compile(trap_module());
  ASSERT_TRUE(m);
  Store store;
  auto inst = store.instantiate(m, {});
  ASSERT_TRUE(inst.ok());
  struct Case {
    const char* func;
    std::vector<Value> args;
    const char* message;
  };
  const Case cases[] = {
      {"div", {Value::i32(1), Value::i32(0)}, "integer divide by zero"},
      {"div", {Value::i32(INT32_MIN), Value::i32(-1)}, "integer overflow"},
      {"loop", {}, "call stack exhausted"},
      {"oob", {}, "out of bounds memory access"},
      {"stop", {}, "unreachable"},
  };
  for (const Case& c : cases) {
    auto r = (*inst)->call(c.func, c.args);
    ASSERT_FALSE(r.ok()) << c.func;
    EXPECT_EQ(r.error().kind, ErrorKind::Trap) << c.func;
    EXPECT_EQ(r.error().message, c.message) << c.func;
  }
  // The store stays usable after traps.
  auto ok = (*inst)->call("div", std::vector<Value>{Value::i32(-9), Value::i32(2)});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ((*ok)[0].as_i32(), -4);
}

TEST(Runtime, CallsCheckArgumentTypes) {
  auto m = must_compile(trap_module());
  Store store;
  auto inst = store.instantiate(m, {});
  ASSERT_TRUE(inst.ok());
  EXPECT_FALSE((*inst)->call("div", std::vector<Value>{Value::i32(1)}).ok());
  EXPECT_FALSE((*inst)->call("div", std::vector<Value>{Value::i64(1), Value::i32(1)}).ok());
  EXPECT_FALSE((*inst)->call("missing").ok());
}

// Imports env.triple (i32)->i32 and env.note (i32 ptr, i32 len); exports
// memory and run(x) = note(0, 5); triple(x) + 1, with "hello" at address 0.
Bytes host_module() {
  return module({
      section(1, vec({func_type({I32}, {I32}), func_type({I32, I32}, {})})),
      section(2, vec({cat({str("env"), str("triple"), Bytes{0x00}, leb(0)}),
                      cat({str("env"), str("note"), Bytes{0x00}, leb(1)})})),
      section(3, vec({leb(0)})),
      section(5, vec({Bytes{0x00, 0x01}})),
      section(7, vec({cat({str("memory"), Bytes{0x02}, leb(0)}), export_func("run", 2)})),
      section(10, vec({body({0x41, 0, 0x41, 5, 0x10, 1, 0x20, 0, 0x10, 0, 0x41, 1, 0x6A})})),
      section(11, vec({cat({Bytes{0x00, 0x41, 0x00, 0x0B}, str("hello")})})),
  });
}

TEST(Runtime, HostFunctionsSeeArgumentsAndCallerMemory) {
  auto m = must_compile(host_module());
  ASSERT_TRUE(m);
  Linker linker;
  std::string noted;
  linker.define_func("env", "triple", FuncType{{ValType::I32}, {ValType::I32}},
                     [](Caller&, std::span<const Value> args, std::span<Value> results) -> Result<void> {
                       results[0] = Value::i32(args[0].as_i32() * 3);
                       return {};
                     });
  linker.define_func("env", "note", FuncType{{ValType::I32, ValType::I32}, {}},
                     [&](Caller& caller, std::span<const Value> args, std::span<Value>) -> Result<void> {
                       auto bytes = caller.memory()->bytes(args[0].as_u32(), args[1].as_u32());
                       noted.assign(bytes.begin(), bytes.end());
                       bytes[0] = 'J';  // the host may write back
                       return {};
                     });
  // One compiled module, two independent instances in two stores.
  for (int round = 0; round < 2; ++round) {
    Store store;
    auto inst = linker.instantiate(store, m);
    ASSERT_TRUE(inst.ok()) << inst.error().full_text();
    auto r = (*inst)->call("run", std::vector<Value>{Value::i32(14)});
    ASSERT_TRUE(r.ok()) << r.error().full_text();
    EXPECT_EQ((*r)[0].as_i32(), 43);
    EXPECT_EQ(noted, "hello");
    EXPECT_EQ((*inst)->memory("memory")->data[0], 'J');
  }
}

TEST(Runtime, HostTrapsAndMissingImportsAreErrors) {
  auto m = must_compile(host_module());
  Linker linker;
  Store store;
  auto missing = linker.instantiate(store, m);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::Link);
  EXPECT_NE(missing.error().full_text().find("\"env\" \"triple\""), std::string::npos);

  linker.define_func("env", "triple", FuncType{{ValType::I32}, {ValType::I32}},
                     [](Caller&, std::span<const Value>, std::span<Value>) -> Result<void> {
                       return make_error(ErrorKind::Trap, "host refused");
                     });
  // A host function of the wrong type does not link.
  linker.define_func("env", "note", FuncType{{ValType::I32}, {}},
                     [](Caller&, std::span<const Value>, std::span<Value>) -> Result<void> { return {}; });
  EXPECT_FALSE(linker.instantiate(store, m).ok());
  linker.define_func("env", "note", FuncType{{ValType::I32, ValType::I32}, {}},
                     [](Caller&, std::span<const Value>, std::span<Value>) -> Result<void> { return {}; });
  auto inst = linker.instantiate(store, m);
  ASSERT_TRUE(inst.ok());
  auto r = (*inst)->call("run", std::vector<Value>{Value::i32(1)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "host refused");
}

TEST(Runtime, TypedHostFunctionsTakeTheirSignatureFromCpp) {
  auto m = must_compile(host_module());
  Linker linker;
  std::string noted;
  define_typed(linker, "env", "triple", [](Caller&, int32_t x) { return x * 3; });
  define_typed(linker, "env", "note", [&](Caller& caller, uint32_t at, uint32_t len) {
    auto bytes = caller.memory()->bytes(at, len);
    noted.assign(bytes.begin(), bytes.end());
  });
  Store store;
  auto inst = linker.instantiate(store, m);
  ASSERT_TRUE(inst.ok()) << inst.error().full_text();
  auto r = (*inst)->call("run", std::vector<Value>{Value::i32(-5)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)[0].as_i32(), -14);
  EXPECT_EQ(noted, "hello");

  // A wrong C++ signature gives a wrong wasm signature, which does not link.
  Linker wrong;
  define_typed(wrong, "env", "triple", [](Caller&, int64_t x) -> Result<int64_t> { return x; });
  define_typed(wrong, "env", "note", [](Caller&, uint32_t, uint32_t) -> Result<void> { return {}; });
  auto bad = wrong.instantiate(store, m);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, ErrorKind::Link);
}

TEST(Runtime, HostReentryIsBoundedByATrap) {
  auto m = must_compile(host_module());
  Linker linker;
  Instance* self = nullptr;
  int depth = 0;
  // triple() calls run() again, which calls triple() again, without end.
  define_typed(linker, "env", "triple", [&](Caller&, int32_t x) -> Result<int32_t> {
    ++depth;
    auto r = self->call("run", std::vector<Value>{Value::i32(x)});
    if (!r) return std::move(r).error();
    return (*r)[0].as_i32();
  });
  define_typed(linker, "env", "note", [](Caller&, uint32_t, uint32_t) {});
  Store store;
  auto inst = linker.instantiate(store, m);
  ASSERT_TRUE(inst.ok());
  self = *inst;
  auto r = self->call("run", std::vector<Value>{Value::i32(1)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Trap);
  EXPECT_EQ(r.error().message, "call stack exhausted");
  EXPECT_GT(depth, 10);
}

TEST(Runtime, DeepConstantExpressionsAndHugeTableGrowth) {
  // Global 0 = 1 + 1 + ... + 1 (300 terms), nested as deep as it goes.
  Bytes init;
  for (int i = 0; i < 300; ++i) init.insert(init.end(), {0x41, 0x01});
  for (int i = 0; i < 299; ++i) init.push_back(0x6A);
  init.push_back(0x0B);
  // grow_table(n) = table.grow(ref.null, n) on a table without maximum.
  Bytes bytes = module({
      section(1, vec({func_type({I32}, {I32})})),
      section(3, vec({leb(0)})),
      section(4, vec({Bytes{0x70, 0x00, 0x00}})),
      section(6, vec({cat({Bytes{I32, 0x00}, init})})),
      section(7, vec({cat({str("g"), Bytes{0x03}, leb(0)}), export_func("grow_table", 0)})),
      section(10, vec({body({0xD0, 0x70, 0x20, 0, 0xFC, 15, 0})})),
  });
  auto m = must_compile(bytes);
  ASSERT_TRUE(m);
  Store store;
  auto inst = store.instantiate(m, {});
  ASSERT_TRUE(inst.ok()) << inst.error().full_text();
  EXPECT_EQ((*inst)->global("g")->get().as_i32(), 300);
  auto huge = (*inst)->call("grow_table", std::vector<Value>{Value::i32(-16)});
  ASSERT_TRUE(huge.ok());
  EXPECT_EQ((*huge)[0].as_i32(), -1);
  auto small = (*inst)->call("grow_table", std::vector<Value>{Value::i32(5)});
  ASSERT_TRUE(small.ok());
  EXPECT_EQ((*small)[0].as_i32(), 0);
  EXPECT_EQ((*inst)->table("missing"), nullptr);
}

// grow(n) = memory.grow(n) on a memory of 1 page with no declared maximum.
Bytes grow_module() {
  return module({
      section(1, vec({func_type({I32}, {I32})})),
      section(3, vec({leb(0)})),
      section(5, vec({Bytes{0x00, 0x01}})),
      section(7, vec({export_func("grow", 0)})),
      section(10, vec({body({0x20, 0, 0x40, 0x00})})),
  });
}

TEST(Runtime, PluginLimitsMakeOversizedGrowthTrap) {
  auto m = must_compile(grow_module());
  {
    Store store(StoreLimits::plugin());
    auto inst = store.instantiate(m, {});
    ASSERT_TRUE(inst.ok());
    auto ok = (*inst)->call("grow", std::vector<Value>{Value::i32(255)});  // 256 pages = 16 MiB
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ((*ok)[0].as_i32(), 1);
    auto over = (*inst)->call("grow", std::vector<Value>{Value::i32(1)});
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, ErrorKind::Trap);
    // One instance per plugin store.
    auto second = store.instantiate(m, {});
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().kind, ErrorKind::Limit);
  }
  {
    Store store;  // default limits: a refused growth gives -1
    auto inst = store.instantiate(m, {});
    ASSERT_TRUE(inst.ok());
    auto r = (*inst)->call("grow", std::vector<Value>{Value::i32(70000)});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ((*r)[0].as_i32(), -1);
  }
}

// spin() is `loop br 0 end`: it never returns on its own.
Bytes spin_module() {
  return module({
      section(1, vec({func_type({}, {})})),
      section(3, vec({leb(0)})),
      section(7, vec({export_func("spin", 0)})),
      section(10, vec({body({0x03, 0x40, 0x0C, 0x00, 0x0B})})),
  });
}

TEST(Runtime, EndlessLoopsStopAtTheDeadlineOrWhenInterrupted) {
  auto m = must_compile(spin_module());
  ASSERT_TRUE(m);
  {
    Store store;
    auto inst = Linker{}.instantiate(store, m);
    ASSERT_TRUE(inst.ok());
    store.set_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    auto r = (*inst)->call("spin");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Trap);
    EXPECT_EQ(r.error().message, "time limit exceeded");
  }
  {
    Store store;
    auto inst = Linker{}.instantiate(store, m);
    ASSERT_TRUE(inst.ok());
    auto flag = store.interrupt_flag();
    std::thread stopper([flag] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      flag->store(true);
    });
    auto r = (*inst)->call("spin");
    stopper.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "interrupted");
    // A cleared flag lets the store run again.
    flag->store(false);
    store.set_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    EXPECT_EQ((*inst)->call("spin").error().message, "time limit exceeded");
  }
}

// Tables of 8-byte elements cost host memory like linear memory does: a
// plugin store's tables together stay inside its memory limit.
TEST(Runtime, TablesShareOneBudgetPerStore) {
  // Sixteen tables without maximum; grow(t, n) grows table t (0 or 15).
  Bytes tables;
  for (int i = 0; i < 16; ++i) tables.insert(tables.end(), {0x70, 0x00, 0x00});
  Bytes table_section = leb(16);
  table_section.insert(table_section.end(), tables.begin(), tables.end());
  Bytes bytes = module({
      section(1, vec({func_type({I32}, {I32})})),
      section(3, vec({leb(0), leb(0)})),
      section(4, table_section),
      section(7, vec({export_func("grow0", 0), export_func("grow15", 1)})),
      section(10, vec({body({0xD0, 0x70, 0x20, 0, 0xFC, 15, 0}), body({0xD0, 0x70, 0x20, 0, 0xFC, 15, 15})})),
  });
  auto m = must_compile(bytes);
  ASSERT_TRUE(m);
  const StoreLimits limits = StoreLimits::plugin();
  const auto half = static_cast<int32_t>(limits.max_total_table_elements / 2);
  {
    Store store(limits);
    auto inst = store.instantiate(m, {});
    ASSERT_TRUE(inst.ok()) << inst.error().full_text();
    auto first = (*inst)->call("grow0", std::vector<Value>{Value::i32(half)});
    ASSERT_TRUE(first.ok());
    EXPECT_EQ((*first)[0].as_i32(), 0);
    auto second = (*inst)->call("grow15", std::vector<Value>{Value::i32(half)});
    ASSERT_TRUE(second.ok());
    // The budget is spent: one more element in any table is refused.
    auto over = (*inst)->call("grow15", std::vector<Value>{Value::i32(1)});
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, ErrorKind::Trap);
    auto other = (*inst)->call("grow0", std::vector<Value>{Value::i32(1)});
    ASSERT_FALSE(other.ok());
  }
  {
    // A declared minimum beyond the budget fails at instantiation.
    Bytes big = module({section(4, vec({cat({Bytes{0x70, 0x00}, leb(limits.max_total_table_elements + 1)})}))});
    auto mb = must_compile(big);
    ASSERT_TRUE(mb);
    Store store(limits);
    auto inst = store.instantiate(mb, {});
    ASSERT_FALSE(inst.ok());
    EXPECT_EQ(inst.error().kind, ErrorKind::Limit);
  }
}

}  // namespace
}  // namespace hy::wasm
