// Instantiation: import matching, allocation, constant expressions,
// segment initialisation and the start function.

#include <algorithm>
#include <vector>

#include "exec.h"
#include "reader.h"

namespace hy::wasm {

namespace {

uint64_t eval_const(const ConstExpr& expr, const Instance& inst) {
  detail::Reader r(expr.bytes.data(), expr.bytes.size());
  // Extended constant expressions may nest arbitrarily deep.
  std::vector<uint64_t> stack(expr.bytes.size() + 1);
  size_t sp = 0;
  for (;;) {
    uint8_t op = 0;
    if (!r.byte(op) || op == 0x0B) break;
    switch (op) {
      case 0x41: { int32_t v = 0; (void)r.s32(v); stack[sp++] = static_cast<uint32_t>(v); break; }
      case 0x42: { int64_t v = 0; (void)r.s64(v); stack[sp++] = static_cast<uint64_t>(v); break; }
      case 0x43: { uint32_t v = 0; (void)r.fixed32(v); stack[sp++] = v; break; }
      case 0x44: { uint64_t v = 0; (void)r.fixed64(v); stack[sp++] = v; break; }
      case 0xD0: { uint8_t t; (void)r.byte(t); stack[sp++] = 0; break; }
      case 0xD2: { uint32_t f = 0; (void)r.u32(f); stack[sp++] = reinterpret_cast<uint64_t>(inst.funcs[f]); break; }
      case 0x23: { uint32_t g = 0; (void)r.u32(g); stack[sp++] = inst.globals[g]->bits; break; }
      case 0x6A: --sp; stack[sp - 1] = static_cast<uint32_t>(stack[sp - 1] + stack[sp]); break;
      case 0x6B: --sp; stack[sp - 1] = static_cast<uint32_t>(stack[sp - 1] - stack[sp]); break;
      case 0x6C: --sp; stack[sp - 1] = static_cast<uint32_t>(stack[sp - 1] * stack[sp]); break;
      case 0x7C: --sp; stack[sp - 1] = stack[sp - 1] + stack[sp]; break;
      case 0x7D: --sp; stack[sp - 1] = stack[sp - 1] - stack[sp]; break;
      case 0x7E: --sp; stack[sp - 1] = stack[sp - 1] * stack[sp]; break;
      default: break;
    }
    if (sp == 0) break;  // validated expressions never get here
  }
  return sp ? stack[sp - 1] : 0;
}

bool limits_match(uint64_t actual_min, bool actual_has_max, uint64_t actual_max, const Limits& want) {
  if (actual_min < want.min) return false;
  if (want.has_max) {
    if (!actual_has_max || actual_max > want.max) return false;
  }
  return true;
}

Error link_error(const ImportDesc& imp, std::string why) {
  Error e = make_error(ErrorKind::Link, std::move(why));
  e.with_context("import \"" + imp.module + "\" \"" + imp.name + "\"");
  return e;
}

}  // namespace

Result<Instance*> Store::instantiate(std::shared_ptr<const Module> module, std::span<const Extern> imports) {
  const Module& m = *module;
  if (imports.size() != m.imports.size())
    return make_error(ErrorKind::Link, "expected " + std::to_string(m.imports.size()) + " imports, got " +
                                           std::to_string(imports.size()));
  if (instances_.size() >= limits_.max_instances) return make_error(ErrorKind::Limit, "instance limit reached");

  auto owned = std::make_unique<Instance>();
  Instance& inst = *owned;
  inst.module = module;
  inst.store = this;

  for (size_t i = 0; i < imports.size(); ++i) {
    const ImportDesc& imp = m.imports[i];
    const Extern& ext = imports[i];
    switch (imp.kind) {
      case ExternKind::Func: {
        auto* f = std::get_if<FuncInst*>(&ext);
        if (!f || !*f) return link_error(imp, "incompatible import type");
        if ((*f)->type_id != m.type_ids[imp.type_index]) return link_error(imp, "incompatible import type");
        inst.funcs.push_back(*f);
        break;
      }
      case ExternKind::Table: {
        auto* t = std::get_if<TableInst*>(&ext);
        if (!t || !*t || (*t)->type.elem != imp.table.elem ||
            !limits_match((*t)->elems.size(), (*t)->type.limits.has_max, (*t)->type.limits.max, imp.table.limits))
          return link_error(imp, "incompatible import type");
        inst.tables.push_back(*t);
        break;
      }
      case ExternKind::Memory: {
        auto* mem = std::get_if<MemoryInst*>(&ext);
        if (!mem || !*mem ||
            !limits_match((*mem)->pages(), (*mem)->type.limits.has_max, (*mem)->type.limits.max, imp.memory.limits))
          return link_error(imp, "incompatible import type");
        inst.memories.push_back(*mem);
        break;
      }
      case ExternKind::Global: {
        auto* g = std::get_if<GlobalInst*>(&ext);
        if (!g || !*g || (*g)->type.type != imp.global.type || (*g)->type.mut != imp.global.mut)
          return link_error(imp, "incompatible import type");
        inst.globals.push_back(*g);
        break;
      }
    }
  }

  for (size_t i = 0; i < m.codes.size(); ++i) {
    auto f = std::make_unique<FuncInst>();
    const uint32_t ti = m.func_types[m.num_imported_funcs + i];
    f->type = m.types[ti];
    f->type_id = m.type_ids[ti];
    f->instance = &inst;
    f->code = &m.codes[i];
    inst.funcs.push_back(f.get());
    funcs_.push_back(std::move(f));
  }
  for (size_t i = m.num_imported_tables; i < m.tables.size(); ++i) {
    auto t = add_table(m.tables[i]);
    if (!t) return std::move(t).error();
    inst.tables.push_back(*t);
  }
  for (size_t i = m.num_imported_memories; i < m.memories.size(); ++i) {
    auto mem = add_memory(m.memories[i]);
    if (!mem) return std::move(mem).error();
    inst.memories.push_back(*mem);
  }
  for (const GlobalDef& g : m.global_defs) inst.globals.push_back(add_global(g.type, eval_const(g.init, inst)));

  for (const ExportDesc& e : m.exports) {
    Extern ext;
    switch (e.kind) {
      case ExternKind::Func: ext = inst.funcs[e.index]; break;
      case ExternKind::Table: ext = inst.tables[e.index]; break;
      case ExternKind::Memory: ext = inst.memories[e.index]; break;
      case ExternKind::Global: ext = inst.globals[e.index]; break;
    }
    inst.exports.emplace(e.name, ext);
  }

  inst.elems.resize(m.elems.size());
  for (size_t i = 0; i < m.elems.size(); ++i) {
    const ElemSegment& seg = m.elems[i];
    std::vector<uint64_t> items;
    items.reserve(seg.items.size());
    for (const ConstExpr& e : seg.items) items.push_back(eval_const(e, inst));
    if (seg.mode == SegmentMode::Passive) inst.elems[i] = std::move(items);
  }
  inst.datas.resize(m.datas.size());
  for (size_t i = 0; i < m.datas.size(); ++i)
    if (m.datas[i].mode == SegmentMode::Passive) inst.datas[i] = m.datas[i].bytes;

  instances_.push_back(std::move(owned));

  // Active segments are copied in order; a segment out of bounds traps and
  // leaves what earlier segments wrote (they may be in shared tables).
  for (size_t i = 0; i < m.elems.size(); ++i) {
    const ElemSegment& seg = m.elems[i];
    if (seg.mode != SegmentMode::Active) continue;
    const uint64_t offset = static_cast<uint32_t>(eval_const(seg.offset, inst));
    TableInst* t = inst.tables[seg.table];
    if (offset + seg.items.size() > t->elems.size()) return detail::trap("out of bounds table access");
    for (size_t k = 0; k < seg.items.size(); ++k) t->elems[offset + k] = eval_const(seg.items[k], inst);
  }
  for (size_t i = 0; i < m.datas.size(); ++i) {
    const DataSegment& seg = m.datas[i];
    if (seg.mode != SegmentMode::Active) continue;
    const uint64_t offset = static_cast<uint32_t>(eval_const(seg.offset, inst));
    MemoryInst* mem = inst.memories[seg.memory];
    if (!mem->in_bounds(offset, seg.bytes.size())) return detail::trap("out of bounds memory access");
    if (!seg.bytes.empty()) std::copy(seg.bytes.begin(), seg.bytes.end(), mem->data + offset);
  }
  if (m.start) {
    auto r = invoke(inst.funcs[*m.start], {});
    if (!r) return std::move(r).error();
  }
  return &inst;
}

void Linker::define_func(std::string module, std::string name, FuncType type, HostFunc fn) {
  defs_[{std::move(module), std::move(name)}] = HostDef{std::move(type), std::move(fn)};
}

void Linker::define(std::string module, std::string name, Extern ext) {
  defs_[{std::move(module), std::move(name)}] = ext;
}

void Linker::define_instance(const std::string& module, const Instance& instance) {
  for (const auto& [name, ext] : instance.exports) defs_[{module, name}] = ext;
}

bool Linker::has(std::string_view module, std::string_view name) const {
  return defs_.find(std::pair<std::string, std::string>(module, name)) != defs_.end();
}

Result<Instance*> Linker::instantiate(Store& store, std::shared_ptr<const Module> module) const {
  std::vector<Extern> imports;
  imports.reserve(module->imports.size());
  for (const ImportDesc& imp : module->imports) {
    auto it = defs_.find(std::pair<std::string, std::string>(imp.module, imp.name));
    if (it == defs_.end()) return link_error(imp, "unknown import");
    if (const auto* host = std::get_if<HostDef>(&it->second)) {
      imports.push_back(store.add_host_func(host->type, host->fn));
    } else {
      imports.push_back(std::get<Extern>(it->second));
    }
  }
  return store.instantiate(std::move(module), imports);
}

}  // namespace hy::wasm
