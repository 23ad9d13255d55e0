// Section-level decoding and module validation.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "decoder_internal.h"

namespace hy::wasm {

using detail::DecodeContext;
using detail::Reader;

const char* val_type_name(ValType t) {
  switch (t) {
    case ValType::I32: return "i32";
    case ValType::I64: return "i64";
    case ValType::F32: return "f32";
    case ValType::F64: return "f64";
    case ValType::V128: return "v128";
    case ValType::FuncRef: return "funcref";
    case ValType::ExternRef: return "externref";
  }
  return "?";
}

const char* extern_kind_name(ExternKind k) {
  switch (k) {
    case ExternKind::Func: return "function";
    case ExternKind::Table: return "table";
    case ExternKind::Memory: return "memory";
    case ExternKind::Global: return "global";
  }
  return "?";
}

std::string func_type_text(const FuncType& t) {
  std::string s = "(";
  for (size_t i = 0; i < t.params.size(); ++i) s += (i ? " " : "") + std::string(val_type_name(t.params[i]));
  s += ") -> (";
  for (size_t i = 0; i < t.results.size(); ++i) s += (i ? " " : "") + std::string(val_type_name(t.results[i]));
  return s + ")";
}

uint32_t canonical_type_id(const FuncType& type) {
  static std::mutex mutex;
  static std::map<std::pair<std::vector<ValType>, std::vector<ValType>>, uint32_t> ids;
  std::lock_guard lock(mutex);
  auto [it, inserted] = ids.try_emplace({type.params, type.results}, static_cast<uint32_t>(ids.size()));
  return it->second;
}

const ExportDesc* Module::find_export(std::string_view name) const {
  for (const auto& e : exports)
    if (e.name == name) return &e;
  return nullptr;
}

namespace detail {

namespace {

bool valid_utf8(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t c = p[i];
    if (c < 0x80) { ++i; continue; }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool read_limits(Reader& r, Limits& out, bool memory) {
  uint8_t flag;
  if (!r.byte(flag)) return false;
  if (flag > 1) return r.fail(ErrorKind::Malformed, memory ? "integer too large" : "integer too large");
  uint32_t v;
  if (!r.u32(v)) return false;
  out.min = v;
  out.has_max = flag == 1;
  if (out.has_max) {
    if (!r.u32(v)) return false;
    out.max = v;
  }
  return true;
}

bool check_limits(Reader& r, const Limits& l, uint64_t bound, const char* what) {
  if (l.min > bound || (l.has_max && l.max > bound))
    return r.fail(ErrorKind::Invalid, std::string(what));
  if (l.has_max && l.min > l.max)
    return r.fail(ErrorKind::Invalid, "size minimum must not be greater than maximum");
  return true;
}

bool read_table_type(Reader& r, TableType& out) {
  if (!read_ref_type(r, out.elem)) return false;
  if (!read_limits(r, out.limits, false)) return false;
  return check_limits(r, out.limits, 0xFFFFFFFFull, "table size must be at most 2^32-1");
}

bool read_memory_type(Reader& r, MemoryType& out) {
  if (!read_limits(r, out.limits, true)) return false;
  return check_limits(r, out.limits, 65536, "memory size must be at most 65536 pages (4GiB)");
}

bool read_global_type(Reader& r, GlobalType& out) {
  if (!read_val_type(r, out.type)) return false;
  uint8_t m;
  if (!r.byte(m)) return false;
  if (m > 1) return r.fail(ErrorKind::Malformed, "malformed mutability");
  out.mut = m == 1;
  return true;
}

class SectionDecoder {
 public:
  SectionDecoder(Reader& r, DecodeContext& ctx) : r_(r), ctx_(ctx), m_(ctx.module) {}

  bool types() {
    uint32_t n;
    if (!r_.u32(n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t form;
      if (!r_.byte(form)) return false;
      if (form != 0x60) return r_.fail(ErrorKind::Malformed, "integer representation too long");
      FuncType t;
      if (!val_types(t.params) || !val_types(t.results)) return false;
      m_.type_ids.push_back(canonical_type_id(t));
      m_.types.push_back(std::move(t));
    }
    return true;
  }

  bool imports() {
    uint32_t n;
    if (!r_.u32(n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      ImportDesc d;
      if (!name(d.module) || !name(d.name)) return false;
      uint8_t kind;
      if (!r_.byte(kind)) return false;
      switch (kind) {
        case 0:
          d.kind = ExternKind::Func;
          if (!type_index(d.type_index)) return false;
          m_.func_types.push_back(d.type_index);
          ++m_.num_imported_funcs;
          break;
        case 1:
          d.kind = ExternKind::Table;
          if (!read_table_type(r_, d.table)) return false;
          m_.tables.push_back(d.table);
          ++m_.num_imported_tables;
          break;
        case 2:
          d.kind = ExternKind::Memory;
          if (!read_memory_type(r_, d.memory)) return false;
          m_.memories.push_back(d.memory);
          ++m_.num_imported_memories;
          break;
        case 3:
          d.kind = ExternKind::Global;
          if (!read_global_type(r_, d.global)) return false;
          m_.globals.push_back(d.global);
          ++m_.num_imported_globals;
          break;
        default:
          return r_.fail(ErrorKind::Malformed, "malformed import kind");
      }
      m_.imports.push_back(std::move(d));
    }
    if (m_.memories.size() > 1) return r_.fail(ErrorKind::Invalid, "multiple memories");
    return true;
  }

  bool functions() {
    uint32_t n;
    if (!r_.u32(n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t t;
      if (!type_index(t)) return false;
      m_.func_types.push_back(t);
    }
    declared_functions_ = n;
    return true;
  }

  bool tables() {
    uint32_t n;
    if (!r_.u32(n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      TableType t;
      if (!read_table_type(r_, t)) return false;
      m_.tables.push_back(t);
    }
    return true;
  }

  bool memories() {
    uint32_t n;
    if (!r_.u32(n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      MemoryType t;
      if (!read_memory_type(r_, t)) return false;
      m_.memories.push_back(t);
    }
    if (m_.memories.size() > 1) return r_.fail(ErrorKind::Invalid, "multiple memories");
    return true;
  }

  bool globals() {
    uint32_t n;
    if (!r_.u32(n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      GlobalDef g;
      if (!read_global_type(r_, g.type)) return false;
      if (!read_const_expr(r_, ctx_, g.type.type, true, g.init)) return false;
      m_.globals.push_back(g.type);
      m_.global_defs.push_back(std::move(g));
    }
    return true;
  }

  bool exports() {
    uint32_t n;
    if (!r_.u32(n)) return false;
    std::set<std::string> seen;
    for (uint32_t i = 0; i < n; ++i) {
      ExportDesc e;
      if (!name(e.name)) return false;
      uint8_t kind;
      if (!r_.byte(kind) || !r_.u32(e.index)) return false;
      size_t limit = 0;
      switch (kind) {
        case 0: e.kind = ExternKind::Func; limit = m_.func_types.size(); break;
        case 1: e.kind = ExternKind::Table; limit = m_.tables.size(); break;
        case 2: e.kind = ExternKind::Memory; limit = m_.memories.size(); break;
        case 3: e.kind = ExternKind::Global; limit = m_.globals.size(); break;
        default: return r_.fail(ErrorKind::Malformed, "malformed export kind");
      }
      if (e.index >= limit)
        return r_.fail(ErrorKind::Invalid, std::string("unknown ") + extern_kind_name(e.kind));
      if (e.kind == ExternKind::Func) ctx_.declared_funcs[e.index] = true;
      if (!seen.insert(e.name).second) return r_.fail(ErrorKind::Invalid, "duplicate export name");
      m_.exports.push_back(std::move(e));
    }
    return true;
  }

  bool start() {
    uint32_t f;
    if (!r_.u32(f)) return false;
    if (f >= m_.func_types.size()) return r_.fail(ErrorKind::Invalid, "unknown function");
    const FuncType& t = m_.func_type(f);
    if (!t.params.empty() || !t.results.empty()) return r_.fail(ErrorKind::Invalid, "start function");
    m_.start = f;
    return true;
  }

  bool elements() {
    uint32_t n;
    if (!r_.u32(n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t flags;
      if (!r_.u32(flags)) return false;
      if (flags > 7) return r_.fail(ErrorKind::Malformed, "malformed elements segment kind");
      ElemSegment s;
      bool passive_or_decl = flags & 1;
      bool explicit_table = flags & 2;
      bool uses_exprs = flags & 4;
      if (!passive_or_decl) {
        s.mode = SegmentMode::Active;
        if (explicit_table && !r_.u32(s.table)) return false;
        if (s.table >= m_.tables.size()) return r_.fail(ErrorKind::Invalid, "unknown table");
        if (!read_const_expr(r_, ctx_, ValType::I32, true, s.offset)) return false;
      } else {
        s.mode = explicit_table ? SegmentMode::Declarative : SegmentMode::Passive;
      }
      if ((flags & 3) != 0) {
        if (uses_exprs) {
          if (!read_ref_type(r_, s.type)) return false;
        } else {
          uint8_t kind;
          if (!r_.byte(kind)) return false;
          if (kind != 0) return r_.fail(ErrorKind::Malformed, "malformed element kind");
        }
      }
      uint32_t count;
      if (!r_.u32(count)) return false;
      for (uint32_t k = 0; k < count; ++k) {
        ConstExpr e;
        if (uses_exprs) {
          if (!read_const_expr(r_, ctx_, s.type, true, e)) return false;
        } else {
          uint32_t f;
          if (!r_.u32(f)) return false;
          if (f >= m_.func_types.size()) return r_.fail(ErrorKind::Invalid, "unknown function");
          ctx_.declared_funcs[f] = true;
          e.bytes.push_back(0xD2);
          for (uint32_t v = f;;) {  // re-encode as LEB128
            uint8_t b = v & 0x7F;
            v >>= 7;
            e.bytes.push_back(v ? (b | 0x80) : b);
            if (!v) break;
          }
          e.bytes.push_back(0x0B);
        }
        s.items.push_back(std::move(e));
      }
      if (s.mode == SegmentMode::Active && m_.tables[s.table].elem != s.type)
        return r_.fail(ErrorKind::Invalid, "type mismatch");
      m_.elems.push_back(std::move(s));
    }
    return true;
  }

  bool data_count() {
    if (!r_.u32(ctx_.data_count)) return false;
    ctx_.has_data_count = true;
    return true;
  }

  bool code() {
    uint32_t n;
    if (!r_.u32(n)) return false;
    if (n != declared_functions_)
      return r_.fail(ErrorKind::Malformed, "function and code section have inconsistent lengths");
    code_seen_ = true;
    m_.codes.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t size;
      if (!r_.u32(size)) return false;
      size_t body_end = r_.pos() + size;
      if (size > r_.end() - r_.pos()) return r_.fail(ErrorKind::Malformed, "unexpected end");
      size_t outer_end = r_.end();
      r_.set_end(body_end);
      if (!compile_body(r_, ctx_, m_.num_imported_funcs + i, m_.codes[i])) return false;
      if (r_.pos() != body_end) return r_.fail(ErrorKind::Malformed, "section size mismatch");
      r_.set_end(outer_end);
    }
    return true;
  }

  bool data() {
    uint32_t n;
    if (!r_.u32(n)) return false;
    if (ctx_.has_data_count && n != ctx_.data_count)
      return r_.fail(ErrorKind::Malformed, "data count and data section have inconsistent lengths");
    data_seen_ = true;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t flags;
      if (!r_.u32(flags)) return false;
      if (flags > 2) return r_.fail(ErrorKind::Malformed, "malformed data segment kind");
      DataSegment s;
      if (flags == 1) {
        s.mode = SegmentMode::Passive;
      } else {
        s.mode = SegmentMode::Active;
        if (flags == 2 && !r_.u32(s.memory)) return false;
        if (s.memory >= m_.memories.size()) return r_.fail(ErrorKind::Invalid, "unknown memory");
        if (!read_const_expr(r_, ctx_, ValType::I32, true, s.offset)) return false;
      }
      uint32_t len;
      const uint8_t* p;
      if (!r_.u32(len) || !r_.bytes(len, p)) return false;
      s.bytes.assign(p, p + len);
      m_.datas.push_back(std::move(s));
    }
    return true;
  }

  bool finish() {
    if (!code_seen_ && declared_functions_ != 0)
      return r_.fail(ErrorKind::Malformed, "function and code section have inconsistent lengths");
    if (ctx_.has_data_count && !data_seen_ && ctx_.data_count != 0)
      return r_.fail(ErrorKind::Malformed, "data count and data section have inconsistent lengths");
    return true;
  }

  void prepare_declared() { ctx_.declared_funcs.resize(m_.func_types.size(), false); }

 private:
  bool val_types(std::vector<ValType>& out) {
    uint32_t n;
    if (!r_.u32(n)) return false;
    if (n > r_.end() - r_.pos()) return r_.fail(ErrorKind::Malformed, "unexpected end");
    out.resize(n);
    for (auto& t : out)
      if (!read_val_type(r_, t)) return false;
    return true;
  }
  bool type_index(uint32_t& out) {
    if (!r_.u32(out)) return false;
    if (out >= m_.types.size()) return r_.fail(ErrorKind::Invalid, "unknown type");
    return true;
  }
  bool name(std::string& out) { return r_.name(out); }

  Reader& r_;
  DecodeContext& ctx_;
  Module& m_;
  uint32_t declared_functions_ = 0;
  bool code_seen_ = false;
  bool data_seen_ = false;
};

int section_rank(uint8_t id) {
  static const int ranks[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 10};
  return id <= 12 ? ranks[id] : -1;
}

}  // namespace

bool read_val_type(Reader& r, ValType& out) {
  uint8_t b;
  if (!r.byte(b)) return false;
  switch (b) {
    case 0x7F: case 0x7E: case 0x7D: case 0x7C: case 0x70: case 0x6F:
      out = static_cast<ValType>(b);
      return true;
    default:
      return r.fail_at(ErrorKind::Malformed, "malformed value type", r.pos() - 1);
  }
}

bool read_ref_type(Reader& r, ValType& out) {
  uint8_t b;
  if (!r.byte(b)) return false;
  if (b != 0x70 && b != 0x6F) return r.fail_at(ErrorKind::Malformed, "malformed reference type", r.pos() - 1);
  out = static_cast<ValType>(b);
  return true;
}

}  // namespace detail

bool detail::Reader::name(std::string& out) {
  uint32_t len;
  const uint8_t* p;
  if (!u32(len) || !bytes(len, p)) return false;
  if (!detail::valid_utf8(p, len)) return fail(ErrorKind::Malformed, "malformed UTF-8 encoding");
  out.assign(reinterpret_cast<const char*>(p), len);
  return true;
}

Result<std::shared_ptr<const Module>> compile(std::span<const uint8_t> bytes) {
  auto module = std::make_shared<Module>();
  Reader r(bytes.data(), bytes.size());
  DecodeContext ctx{*module, {}, false, 0};
  detail::SectionDecoder dec(r, ctx);

  static const uint8_t kMagic[4] = {0x00, 0x61, 0x73, 0x6D};
  static const uint8_t kVersion[4] = {0x01, 0x00, 0x00, 0x00};
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
    r.fail_at(ErrorKind::Malformed, "magic header not detected", 0);
    return r.error();
  }
  if (bytes.size() < 8 || std::memcmp(bytes.data() + 4, kVersion, 4) != 0) {
    r.fail_at(ErrorKind::Malformed, "unknown binary version", 4);
    return r.error();
  }
  r.seek(8);
  int last_rank = 0;
  const size_t total = bytes.size();
  while (!r.at_end()) {
    size_t section_start = r.pos();
    uint8_t id;
    uint32_t size;
    if (!r.byte(id)) break;
    int rank = detail::section_rank(id);
    if (rank < 0) {
      r.fail_at(ErrorKind::Malformed, "malformed section id", section_start);
      break;
    }
    if (!r.u32(size)) break;
    if (size > total - r.pos()) {
      r.fail(ErrorKind::Malformed, "length out of bounds");
      break;
    }
    size_t end = r.pos() + size;
    r.set_end(end);
    bool ok = true;
    if (id == 0) {
      std::string name;
      ok = r.name(name);
      r.seek(end);
    } else {
      if (rank <= last_rank) {
        r.fail_at(ErrorKind::Malformed, "unexpected content after last section", section_start);
        break;
      }
      last_rank = rank;
      if (id >= 7) dec.prepare_declared();
      switch (id) {
        case 1: ok = dec.types(); break;
        case 2: ok = dec.imports(); break;
        case 3: ok = dec.functions(); break;
        case 4: ok = dec.tables(); break;
        case 5: ok = dec.memories(); break;
        case 6: dec.prepare_declared(); ok = dec.globals(); break;
        case 7: ok = dec.exports(); break;
        case 8: ok = dec.start(); break;
        case 9: ok = dec.elements(); break;
        case 10: ok = dec.code(); break;
        case 11: ok = dec.data(); break;
        case 12: ok = dec.data_count(); break;
      }
    }
    if (!ok) break;
    if (r.pos() != end) {
      r.fail(ErrorKind::Malformed, "section size mismatch");
      break;
    }
    r.set_end(total);
  }
  if (!r.failed()) {
    dec.prepare_declared();
    dec.finish();
  }
  if (r.failed()) return r.error();
  return std::shared_ptr<const Module>(std::move(module));
}

}  // namespace hy::wasm
