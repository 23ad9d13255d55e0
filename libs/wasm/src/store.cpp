// Stores, memories, tables and calls from the host.

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "exec.h"

namespace hy::wasm {

namespace {
// The address space up to the memory's maximum is reserved at once, so growth
// only opens more of it and never copies; pages come zeroed from the system
// and untouched ones cost nothing.
uint8_t* reserve_bytes(uint64_t size) {
  if (size == 0) return nullptr;
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}
bool open_bytes(uint8_t* base, uint64_t from, uint64_t to) {
  if (to <= from) return true;
  return mprotect(base + from, to - from, PROT_READ | PROT_WRITE) == 0;
}
}  // namespace

MemoryInst::~MemoryInst() {
  if (data) munmap(data, reserved);
}

bool MemoryInst::allocate(uint64_t bytes) {
  // Reserving the whole maximum may fail under address-space limits; the
  // current size is enough then, and growth moves the memory.
  reserved = max_bytes;
  data = reserve_bytes(reserved);
  if (!data) {
    reserved = bytes;
    data = reserve_bytes(reserved);
  }
  if (!data && bytes) return false;
  if (!open_bytes(data, 0, bytes)) return false;
  size = bytes;
  return true;
}

int64_t MemoryInst::grow(uint64_t delta) {
  const uint64_t old_pages = pages();
  if (delta == 0) return static_cast<int64_t>(old_pages);
  if (old_pages + delta > 65536) return -1;
  const uint64_t new_size = (old_pages + delta) * 65536;
  if (new_size > max_bytes) return -1;
  if (new_size <= reserved) {
    if (!open_bytes(data, size, new_size)) return -1;
  } else {
    uint8_t* fresh = reserve_bytes(new_size);
    if (!fresh || !open_bytes(fresh, 0, new_size)) {
      if (fresh) munmap(fresh, new_size);
      return -1;
    }
    if (size) std::memcpy(fresh, data, size);
    if (data) munmap(data, reserved);
    data = fresh;
    reserved = new_size;
  }
  size = new_size;
  return static_cast<int64_t>(old_pages);
}

int64_t TableInst::grow(uint64_t delta, uint64_t init) {
  const uint64_t old = elems.size();
  if (old + delta > max_elems) return -1;
  if (budget && delta > budget->max - std::min(budget->max, budget->used)) return -1;
  elems.resize(old + delta, init);
  if (budget) budget->used += delta;
  return static_cast<int64_t>(old);
}

MemoryInst* Caller::memory() {
  if (!instance_) return nullptr;
  if (!instance_->memories.empty()) return instance_->memories[0];
  return instance_->memory("memory");
}

const Extern* Instance::find_export(std::string_view name) const {
  auto it = exports.find(name);
  return it == exports.end() ? nullptr : &it->second;
}

namespace {
template <typename T>
T* export_as(const Instance& inst, std::string_view name) {
  const Extern* e = inst.find_export(name);
  if (!e) return nullptr;
  auto* p = std::get_if<T*>(e);
  return p ? *p : nullptr;
}
}  // namespace

FuncInst* Instance::func(std::string_view name) const { return export_as<FuncInst>(*this, name); }
MemoryInst* Instance::memory(std::string_view name) const { return export_as<MemoryInst>(*this, name); }
GlobalInst* Instance::global(std::string_view name) const { return export_as<GlobalInst>(*this, name); }
TableInst* Instance::table(std::string_view name) const { return export_as<TableInst>(*this, name); }

Result<std::vector<Value>> Instance::call(std::string_view name, std::span<const Value> args) {
  FuncInst* f = func(name);
  if (!f) return make_error(ErrorKind::Host, "no exported function named \"" + std::string(name) + "\"");
  return store->invoke(f, args);
}

Store::Store(StoreLimits limits) : limits_(limits) { table_budget_.max = limits.max_total_table_elements; }
Store::~Store() = default;

const char* Store::stop_reason() const {
  if (interrupt_->load(std::memory_order_relaxed)) return "interrupted";
  if (deadline_ != std::chrono::steady_clock::time_point::max() && std::chrono::steady_clock::now() >= deadline_) {
    return "time limit exceeded";
  }
  return nullptr;
}

Store::Exec& Store::exec() {
  if (!exec_) exec_ = std::make_unique<Exec>();
  return *exec_;
}

FuncInst* Store::add_host_func(FuncType type, HostFunc fn) {
  auto f = std::make_unique<FuncInst>();
  f->type_id = canonical_type_id(type);
  f->type = std::move(type);
  f->host = std::move(fn);
  funcs_.push_back(std::move(f));
  return funcs_.back().get();
}

Result<TableInst*> Store::add_table(const TableType& type, uint64_t init) {
  if (tables_.size() >= limits_.max_tables) return make_error(ErrorKind::Limit, "table count limit reached");
  auto t = std::make_unique<TableInst>();
  t->type = type;
  t->max_elems = limits_.max_table_elements;
  if (type.limits.has_max) t->max_elems = std::min(t->max_elems, type.limits.max);
  if (type.limits.min > t->max_elems) return make_error(ErrorKind::Limit, "table size beyond the store limit");
  if (type.limits.min > table_budget_.max - std::min(table_budget_.max, table_budget_.used))
    return make_error(ErrorKind::Limit, "tables beyond the store's table budget");
  t->elems.assign(type.limits.min, init);
  t->budget = &table_budget_;
  table_budget_.used += type.limits.min;
  tables_.push_back(std::move(t));
  return tables_.back().get();
}

Result<MemoryInst*> Store::add_memory(const MemoryType& type) {
  if (memories_.size() >= limits_.max_memories) return make_error(ErrorKind::Limit, "memory count limit reached");
  auto m = std::make_unique<MemoryInst>();
  m->type = type;
  m->max_bytes = limits_.max_memory_bytes;
  if (type.limits.has_max) m->max_bytes = std::min(m->max_bytes, type.limits.max * 65536);
  const uint64_t bytes = type.limits.min * 65536;
  if (bytes > m->max_bytes) return make_error(ErrorKind::Limit, "memory size beyond the store limit");
  if (!m->allocate(bytes)) return make_error(ErrorKind::Limit, "cannot allocate linear memory");
  memories_.push_back(std::move(m));
  return memories_.back().get();
}

GlobalInst* Store::add_global(const GlobalType& type, uint64_t bits) {
  auto g = std::make_unique<GlobalInst>();
  g->type = type;
  g->bits = bits;
  globals_.push_back(std::move(g));
  return globals_.back().get();
}

Result<std::vector<Value>> Store::invoke(FuncInst* func, std::span<const Value> args) {
  if (!func) return make_error(ErrorKind::Host, "no function to call");
  const FuncType& t = func->type;
  if (args.size() != t.params.size())
    return make_error(ErrorKind::Host, "wrong number of arguments for " + func_type_text(t));
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].type != t.params[i]) return make_error(ErrorKind::Host, "argument type mismatch for " + func_type_text(t));
  Exec& ex = exec();
  if (ex.nesting >= Exec::kMaxNesting) return detail::trap("call stack exhausted");
  struct Nest {
    int& n;
    explicit Nest(int& v) : n(v) { ++n; }
    ~Nest() { --n; }
  } nest(ex.nesting);
  uint64_t* base = ex.sp_top;
  const size_t need = std::max(t.params.size(), t.results.size());
  if (base + need > ex.values_end) return detail::trap("call stack exhausted");
  for (size_t i = 0; i < args.size(); ++i) base[i] = args[i].bits;
  Result<void> r;
  if (func->code) {
    r = detail::run_wasm(*this, func, base);
  } else {
    ex.sp_top = base + need;  // a host function may call back into the store
    r = detail::call_host(*this, func, base, nullptr);
    ex.sp_top = base;
  }
  if (!r) return std::move(r).error();
  std::vector<Value> out(t.results.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = Value{t.results[i], base[i]};
  return out;
}

}  // namespace hy::wasm
