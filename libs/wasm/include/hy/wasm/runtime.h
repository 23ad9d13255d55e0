#pragma once
// Stores, instances, host functions and the linker.
//
// A Store owns everything instantiated into it (functions, tables, memories,
// globals, instances) and is driven by one thread at a time. Handles
// (FuncInst*, Instance*, ...) stay valid for the store's lifetime.

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hy/wasm/module.h"
#include "hy/wasm/result.h"
#include "hy/wasm/types.h"

namespace hy::wasm {

class Instance;
class Store;
struct FuncInst;

struct StoreLimits {
  uint64_t max_memory_bytes = 65536ull * 65536ull;  // per linear memory
  // Per table. Tables have no size limit of their own beyond the 32-bit
  // index space, but a growth of billions of elements would exhaust the
  // host, so the cap is finite.
  uint64_t max_table_elements = 10'000'000;
  // Elements of all the store's tables together: each costs 8 bytes of host
  // memory, so the budget follows the memory limit (see plugin()).
  uint64_t max_total_table_elements = 64ull * 1024 * 1024;
  uint32_t max_instances = 10000;
  uint32_t max_tables = 10000;
  uint32_t max_memories = 10000;
  // When set, a refused memory or table growth traps instead of giving -1.
  bool trap_on_grow_failure = false;

  // The limits every plugin store runs with.
  static StoreLimits plugin() {
    StoreLimits l;
    l.max_memory_bytes = 16ull * 1024 * 1024;
    l.max_total_table_elements = l.max_memory_bytes / sizeof(uint64_t);
    l.max_instances = 1;
    l.max_tables = 16;
    l.max_memories = 4;
    l.trap_on_grow_failure = true;
    return l;
  }
};

struct MemoryInst {
  MemoryType type;
  uint8_t* data = nullptr;
  uint64_t size = 0;  // bytes
  uint64_t max_bytes = 0;  // the smaller of the declared maximum and the store limit
  uint64_t reserved = 0;   // address space held for growth without copying

  MemoryInst() = default;
  MemoryInst(const MemoryInst&) = delete;
  MemoryInst& operator=(const MemoryInst&) = delete;
  ~MemoryInst();

  uint64_t pages() const { return size / 65536; }
  bool in_bounds(uint64_t addr, uint64_t len) const { return addr <= size && len <= size - addr; }
  // The guest bytes [addr, addr+len), or an empty span when out of bounds.
  std::span<uint8_t> bytes(uint64_t addr, uint64_t len) {
    if (!in_bounds(addr, len)) return {};
    return {data + addr, static_cast<size_t>(len)};
  }
  // Grows by `delta` pages; returns the old page count or -1 when refused.
  int64_t grow(uint64_t delta);
  // Sets up `bytes` of zeroed memory; false when the system refuses.
  bool allocate(uint64_t bytes);
};

// Elements held by every table of one store, against its budget.
struct TableBudget {
  uint64_t used = 0;
  uint64_t max = 0;
};

struct TableInst {
  TableType type;
  std::vector<uint64_t> elems;
  uint64_t max_elems = 0;
  TableBudget* budget = nullptr;  // the owning store's
  int64_t grow(uint64_t delta, uint64_t init);
};

struct GlobalInst {
  GlobalType type;
  uint64_t bits = 0;
  Value get() const { return Value{type.type, bits}; }
};

using Extern = std::variant<FuncInst*, TableInst*, MemoryInst*, GlobalInst*>;

// What a host function sees of its caller.
class Caller {
 public:
  Caller(Store& store, Instance* instance) : store_(store), instance_(instance) {}
  Store& store() { return store_; }
  Instance* instance() { return instance_; }
  // The calling instance's memory 0, or its export named "memory".
  MemoryInst* memory();
  template <typename T>
  T* data();

 private:
  Store& store_;
  Instance* instance_;
};

using HostFunc = std::function<Result<void>(Caller&, std::span<const Value> args, std::span<Value> results)>;

struct FuncInst {
  FuncType type;
  uint32_t type_id = 0;
  Instance* instance = nullptr;  // wasm functions
  const Code* code = nullptr;    // wasm functions
  HostFunc host;                 // host functions
};

class Instance {
 public:
  std::shared_ptr<const Module> module;
  Store* store = nullptr;
  std::vector<FuncInst*> funcs;
  std::vector<TableInst*> tables;
  std::vector<MemoryInst*> memories;
  std::vector<GlobalInst*> globals;
  std::vector<std::vector<uint64_t>> elems;  // emptied when dropped
  std::vector<std::span<const uint8_t>> datas;
  std::map<std::string, Extern, std::less<>> exports;

  const Extern* find_export(std::string_view name) const;
  FuncInst* func(std::string_view name) const;
  MemoryInst* memory(std::string_view name) const;
  GlobalInst* global(std::string_view name) const;
  TableInst* table(std::string_view name) const;
  // Calls an exported function with typed arguments.
  Result<std::vector<Value>> call(std::string_view name, std::span<const Value> args = {});
};

class Store {
 public:
  explicit Store(StoreLimits limits = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const StoreLimits& limits() const { return limits_; }

  // Another thread may set this flag to stop a running call: the call traps
  // with "interrupted" at its next branch or call (checked every few
  // thousand of them). The flag stays set until the embedder clears it.
  const std::shared_ptr<std::atomic<bool>>& interrupt_flag() const { return interrupt_; }
  // Shares a flag the embedder already holds (one flag may stop many stores).
  void set_interrupt_flag(std::shared_ptr<std::atomic<bool>> flag) {
    if (flag) interrupt_ = std::move(flag);
  }
  // A call still running at this instant traps with "time limit exceeded";
  // time_point::max() (the default) means no limit.
  void set_deadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
  std::chrono::steady_clock::time_point deadline() const { return deadline_; }
  // Why the running call must stop, or null.
  const char* stop_reason() const;
  // The embedder's own data, reached from host functions through Caller::data.
  std::any& data() { return data_; }

  FuncInst* add_host_func(FuncType type, HostFunc fn);
  Result<TableInst*> add_table(const TableType& type, uint64_t init = 0);
  Result<MemoryInst*> add_memory(const MemoryType& type);
  GlobalInst* add_global(const GlobalType& type, uint64_t bits);

  // Instantiates with imports given in the module's import order.
  Result<Instance*> instantiate(std::shared_ptr<const Module> module, std::span<const Extern> imports);

  // Calls any function with typed arguments (types are checked).
  Result<std::vector<Value>> invoke(FuncInst* func, std::span<const Value> args);

  struct Exec;  // the interpreter's stacks, made on first use
  Exec& exec();

 private:
  StoreLimits limits_;
  std::shared_ptr<std::atomic<bool>> interrupt_ = std::make_shared<std::atomic<bool>>(false);
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  TableBudget table_budget_;
  std::any data_;
  std::deque<std::unique_ptr<FuncInst>> funcs_;
  std::deque<std::unique_ptr<TableInst>> tables_;
  std::deque<std::unique_ptr<MemoryInst>> memories_;
  std::deque<std::unique_ptr<GlobalInst>> globals_;
  std::deque<std::unique_ptr<Instance>> instances_;
  std::unique_ptr<Exec> exec_;
};

template <typename T>
T* Caller::data() {
  return std::any_cast<T>(&store_.data());
}

// Resolves imports by (module, name). Host functions are defined once and
// materialised in each store that instantiates through the linker.
class Linker {
 public:
  void define_func(std::string module, std::string name, FuncType type, HostFunc fn);
  void define(std::string module, std::string name, Extern ext);
  // Every export of an instance under one module name.
  void define_instance(const std::string& module, const Instance& instance);
  bool has(std::string_view module, std::string_view name) const;

  Result<Instance*> instantiate(Store& store, std::shared_ptr<const Module> module) const;

 private:
  struct HostDef {
    FuncType type;
    HostFunc fn;
  };
  using Def = std::variant<HostDef, Extern>;
  std::map<std::pair<std::string, std::string>, Def, std::less<>> defs_;
};

}  // namespace hy::wasm
