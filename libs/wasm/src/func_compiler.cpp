// Validates one function body and translates it into the internal form in a
// single pass. Operand heights are static, so every branch knows at
// translation time where its values must land.

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "decoder_internal.h"
#include "ir.h"

namespace hy::wasm::detail {
namespace {

constexpr ValType kUnknown = static_cast<ValType>(0);
constexpr uint32_t kMaxLocals = 50000;

ValType sig_type(char c) {
  switch (c) {
    case 'i': return ValType::I32;
    case 'I': return ValType::I64;
    case 'f': return ValType::F32;
    default: return ValType::F64;
  }
}

struct SimpleOp {
  bool valid = false;
  Op op = Op::Unreachable;
  uint8_t nparams = 0;
  ValType params[2] = {};
  ValType result = kUnknown;
  uint8_t access = 0;  // memory ops: bytes accessed
  bool store = false;
};

struct OpTables {
  std::array<SimpleOp, 0x200> numeric{};
  std::array<SimpleOp, 0x40> memory{};
  OpTables() {
    auto set_num = [&](Op op, unsigned code, const char* sig) {
      SimpleOp& s = numeric[code];
      s.valid = true;
      s.op = op;
      const char* colon = std::strchr(sig, ':');
      s.nparams = static_cast<uint8_t>(colon - sig);
      for (int i = 0; i < s.nparams; ++i) s.params[i] = sig_type(sig[i]);
      s.result = sig_type(colon[1]);
    };
#define HY_X(name, code, sig) set_num(Op::name, code, sig);
    HY_WASM_NUMERIC_OPS(HY_X)
#undef HY_X
    auto set_mem = [&](Op op, unsigned code, char type, int bytes, bool store) {
      SimpleOp& s = memory[code];
      s.valid = true;
      s.op = op;
      s.result = sig_type(type);
      s.access = static_cast<uint8_t>(bytes);
      s.store = store;
    };
#define HY_X(name, code, type, bytes) set_mem(Op::name, code, type, bytes, false);
    HY_WASM_LOAD_OPS(HY_X)
#undef HY_X
#define HY_X(name, code, type, bytes) set_mem(Op::name, code, type, bytes, true);
    HY_WASM_STORE_OPS(HY_X)
#undef HY_X
  }
};

const OpTables& op_tables() {
  static const OpTables tables;
  return tables;
}

enum class CtrlKind : uint8_t { Func, Block, Loop, If, Else };

struct Ctrl {
  CtrlKind kind = CtrlKind::Block;
  std::vector<ValType> params;
  std::vector<ValType> results;
  size_t height = 0;
  bool unreachable = false;
  bool dead = false;  // inside code that can never run: nothing is emitted
  size_t loop_pc = 0;
  std::vector<size_t> fixups;
  size_t else_fixup = SIZE_MAX;
};

class FuncCompiler {
 public:
  FuncCompiler(Reader& r, DecodeContext& ctx, uint32_t func_index, Code& code)
      : r_(r), ctx_(ctx), m_(ctx.module), code_(code), ops_(code.ops) {
    code_.type_index = m_.func_types[func_index];
  }

  bool run() {
    const FuncType& ft = m_.types[code_.type_index];
    locals_ = ft.params;
    if (!read_locals()) return false;
    code_.num_params = static_cast<uint32_t>(ft.params.size());
    code_.num_locals = static_cast<uint32_t>(locals_.size());
    code_.num_results = static_cast<uint32_t>(ft.results.size());
    nlocals_ = code_.num_locals;
    Ctrl func;
    func.kind = CtrlKind::Func;
    func.results = ft.results;
    func.height = 0;
    ctrls_.push_back(std::move(func));
    while (!ctrls_.empty()) {
      if (r_.at_end()) return r_.fail(ErrorKind::Malformed, "unexpected end of section or function");
      if (!instruction()) return false;
    }
    code_.max_height = static_cast<uint32_t>(nlocals_ + max_stack_);
    return true;
  }

 private:
  bool read_locals() {
    uint32_t groups;
    if (!r_.u32(groups)) return false;
    uint64_t total = locals_.size();
    for (uint32_t i = 0; i < groups; ++i) {
      uint32_t n;
      ValType t;
      if (!r_.u32(n)) return false;
      total += n;
      if (total > kMaxLocals) return r_.fail(ErrorKind::Malformed, "too many locals");
      if (!read_val_type(r_, t)) return false;
      locals_.insert(locals_.end(), n, t);
    }
    return true;
  }

  // ---- operand stack ----
  bool mismatch() { return r_.fail_at(ErrorKind::Invalid, "type mismatch", op_at_); }

  void push(ValType t) {
    stack_.push_back(t);
    max_stack_ = std::max(max_stack_, stack_.size());
  }
  bool pop(ValType expect, ValType* got = nullptr) {
    Ctrl& c = ctrls_.back();
    if (stack_.size() == c.height) {
      if (c.unreachable) {
        if (got) *got = expect;
        return true;
      }
      return mismatch();
    }
    ValType t = stack_.back();
    stack_.pop_back();
    if (t != expect && t != kUnknown && expect != kUnknown) return mismatch();
    if (got) *got = (t == kUnknown) ? expect : t;
    return true;
  }
  bool pop_types(const std::vector<ValType>& ts) {
    for (size_t i = ts.size(); i-- > 0;)
      if (!pop(ts[i])) return false;
    return true;
  }
  void push_types(const std::vector<ValType>& ts) {
    for (ValType t : ts) push(t);
  }

  // ---- emission ----
  bool emitting() const { return !ctrls_.back().unreachable && !ctrls_.back().dead; }
  void emit(Op op) {
    if (emitting()) ops_.push_back(static_cast<uint64_t>(op));
  }
  void emit(Op op, uint64_t a) {
    if (emitting()) {
      ops_.push_back(static_cast<uint64_t>(op));
      ops_.push_back(a);
    }
  }
  void emit(Op op, uint64_t a, uint64_t b) {
    if (emitting()) {
      ops_.push_back(static_cast<uint64_t>(op));
      ops_.push_back(a);
      ops_.push_back(b);
    }
  }

  void set_unreachable() {
    Ctrl& c = ctrls_.back();
    stack_.resize(c.height);
    c.unreachable = true;
  }

  const std::vector<ValType>& label_types(const Ctrl& c) const {
    return c.kind == CtrlKind::Loop ? c.params : c.results;
  }

  // Writes a branch target word (or a placeholder patched at the label's end).
  void emit_target(Ctrl& c) {
    if (c.kind == CtrlKind::Loop) {
      ops_.push_back(c.loop_pc);
    } else {
      c.fixups.push_back(ops_.size());
      ops_.push_back(0);
    }
  }

  // A branch to label depth `depth`, taken with the operand stack as it is now.
  void emit_branch(Op plain, Op moving, uint32_t depth) {
    if (!emitting()) return;
    Ctrl& c = ctrls_[ctrls_.size() - 1 - depth];
    uint64_t keep = label_types(c).size();
    uint64_t dst = nlocals_ + c.height;
    uint64_t cur = nlocals_ + stack_.size();
    if (cur - keep == dst) {
      ops_.push_back(static_cast<uint64_t>(plain));
      emit_target(c);
    } else {
      ops_.push_back(static_cast<uint64_t>(moving));
      emit_target(c);
      ops_.push_back(dst);
      ops_.push_back(keep);
    }
  }

  bool read_label(uint32_t& depth) {
    if (!r_.u32(depth)) return false;
    if (depth >= ctrls_.size()) return r_.fail_at(ErrorKind::Invalid, "unknown label", op_at_);
    return true;
  }

  bool block_type(std::vector<ValType>& params, std::vector<ValType>& results) {
    if (r_.at_end()) return r_.fail(ErrorKind::Malformed, "unexpected end");
    uint8_t b = r_.data()[r_.pos()];
    if (b == 0x40) {
      r_.seek(r_.pos() + 1);
      return true;
    }
    if (b == 0x7F || b == 0x7E || b == 0x7D || b == 0x7C || b == 0x70 || b == 0x6F) {
      r_.seek(r_.pos() + 1);
      results.push_back(static_cast<ValType>(b));
      return true;
    }
    int64_t idx;
    if (!r_.s33(idx)) return false;
    if (idx < 0) return r_.fail(ErrorKind::Malformed, "malformed value type");
    if (static_cast<uint64_t>(idx) >= m_.types.size()) return r_.fail(ErrorKind::Invalid, "unknown type");
    params = m_.types[idx].params;
    results = m_.types[idx].results;
    return true;
  }

  bool push_ctrl(CtrlKind kind, std::vector<ValType> params, std::vector<ValType> results) {
    if (!pop_types(params)) return false;
    bool dead = ctrls_.back().dead || ctrls_.back().unreachable;
    Ctrl c;
    c.kind = kind;
    c.params = std::move(params);
    c.results = std::move(results);
    c.height = stack_.size();
    c.dead = dead;
    c.loop_pc = ops_.size();
    ctrls_.push_back(std::move(c));
    push_types(ctrls_.back().params);
    return true;
  }

  // Checks the frame's results are exactly what is on the stack.
  bool check_frame_end(const Ctrl& c) {
    if (!pop_types(c.results)) return false;
    if (stack_.size() != c.height) return mismatch();
    return true;
  }

  void patch(Ctrl& c, size_t target) {
    for (size_t at : c.fixups) ops_[at] = target;
    c.fixups.clear();
  }

  bool local_index(uint32_t& idx) {
    if (!r_.u32(idx)) return false;
    if (idx >= locals_.size()) return r_.fail_at(ErrorKind::Invalid, "unknown local", op_at_);
    return true;
  }
  bool global_index(uint32_t& idx) {
    if (!r_.u32(idx)) return false;
    if (idx >= m_.globals.size()) return r_.fail_at(ErrorKind::Invalid, "unknown global", op_at_);
    return true;
  }
  bool table_index(uint32_t& idx) {
    if (!r_.u32(idx)) return false;
    if (idx >= m_.tables.size()) return r_.fail_at(ErrorKind::Invalid, "unknown table", op_at_);
    return true;
  }
  bool zero_byte() {
    uint8_t b;
    if (!r_.byte(b)) return false;
    if (b != 0) return r_.fail(ErrorKind::Malformed, "zero byte expected");
    return true;
  }
  bool need_memory() {
    if (m_.memories.empty()) return r_.fail_at(ErrorKind::Invalid, "unknown memory", op_at_);
    return true;
  }
  bool data_index(uint32_t& idx) {
    if (!r_.u32(idx)) return false;
    if (!ctx_.has_data_count) return r_.fail_at(ErrorKind::Malformed, "data count section required", op_at_);
    if (idx >= ctx_.data_count) return r_.fail_at(ErrorKind::Invalid, "unknown data segment", op_at_);
    return true;
  }
  bool elem_index(uint32_t& idx) {
    if (!r_.u32(idx)) return false;
    if (idx >= m_.elems.size()) return r_.fail_at(ErrorKind::Invalid, "unknown elem segment", op_at_);
    return true;
  }

  bool instruction();
  bool prefixed();

  Reader& r_;
  DecodeContext& ctx_;
  const Module& m_;
  Code& code_;
  std::vector<uint64_t>& ops_;
  std::vector<ValType> locals_;
  std::vector<ValType> stack_;
  std::vector<Ctrl> ctrls_;
  size_t max_stack_ = 0;
  uint64_t nlocals_ = 0;
  size_t op_at_ = 0;
};

bool FuncCompiler::instruction() {
  op_at_ = r_.pos();
  uint8_t opcode;
  if (!r_.byte(opcode)) return false;
  switch (opcode) {
    case 0x00:  // unreachable
      emit(Op::Unreachable);
      set_unreachable();
      return true;
    case 0x01:  // nop
      return true;
    case 0x02:
    case 0x03: {  // block, loop
      std::vector<ValType> ps, rs;
      if (!block_type(ps, rs)) return false;
      return push_ctrl(opcode == 0x02 ? CtrlKind::Block : CtrlKind::Loop, std::move(ps), std::move(rs));
    }
    case 0x04: {  // if
      std::vector<ValType> ps, rs;
      if (!block_type(ps, rs)) return false;
      if (!pop(ValType::I32)) return false;
      bool emit_now = emitting();
      size_t fix = SIZE_MAX;
      if (emit_now) {
        ops_.push_back(static_cast<uint64_t>(Op::BrUnless));
        fix = ops_.size();
        ops_.push_back(0);
      }
      if (!push_ctrl(CtrlKind::If, std::move(ps), std::move(rs))) return false;
      ctrls_.back().else_fixup = fix;
      return true;
    }
    case 0x05: {  // else
      Ctrl& c = ctrls_.back();
      if (c.kind != CtrlKind::If) return r_.fail_at(ErrorKind::Malformed, "else without if", op_at_);
      if (!check_frame_end(c)) return false;
      if (emitting()) {
        ops_.push_back(static_cast<uint64_t>(Op::Br));
        c.fixups.push_back(ops_.size());
        ops_.push_back(0);
      }
      if (c.else_fixup != SIZE_MAX) ops_[c.else_fixup] = ops_.size();
      c.else_fixup = SIZE_MAX;
      c.kind = CtrlKind::Else;
      c.unreachable = false;
      stack_.resize(c.height);
      push_types(c.params);
      return true;
    }
    case 0x0B: {  // end
      Ctrl& c = ctrls_.back();
      if (!check_frame_end(c)) return false;
      if (c.kind == CtrlKind::If && c.params != c.results) return mismatch();
      if (c.else_fixup != SIZE_MAX) ops_[c.else_fixup] = ops_.size();
      patch(c, ops_.size());
      Ctrl done = std::move(ctrls_.back());
      ctrls_.pop_back();
      if (done.kind == CtrlKind::Func) {
        ops_.push_back(static_cast<uint64_t>(Op::Return));
        ops_.push_back(done.results.size());
        return true;
      }
      push_types(done.results);
      return true;
    }
    case 0x0C: {  // br
      uint32_t depth;
      if (!read_label(depth)) return false;
      const auto types = label_types(ctrls_[ctrls_.size() - 1 - depth]);
      if (!pop_types(types)) return false;
      push_types(types);
      emit_branch(Op::Br, Op::BrMove, depth);
      set_unreachable();
      return true;
    }
    case 0x0D: {  // br_if
      uint32_t depth;
      if (!read_label(depth)) return false;
      if (!pop(ValType::I32)) return false;
      const auto types = label_types(ctrls_[ctrls_.size() - 1 - depth]);
      if (!pop_types(types)) return false;
      push_types(types);
      emit_branch(Op::BrIf, Op::BrIfMove, depth);
      return true;
    }
    case 0x0E: {  // br_table
      uint32_t n;
      if (!r_.u32(n)) return false;
      if (n > r_.end() - r_.pos()) return r_.fail(ErrorKind::Malformed, "unexpected end");
      std::vector<uint32_t> depths(n + 1);
      for (auto& d : depths)
        if (!read_label(d)) return false;
      if (!pop(ValType::I32)) return false;
      const size_t arity = label_types(ctrls_[ctrls_.size() - 1 - depths.back()]).size();
      for (uint32_t d : depths) {
        const auto& types = label_types(ctrls_[ctrls_.size() - 1 - d]);
        if (types.size() != arity) return mismatch();
        // Check against the stack without consuming it: each label separately.
        auto saved = stack_;
        if (!pop_types(types)) return false;
        stack_ = std::move(saved);
      }
      if (emitting()) {
        ops_.push_back(static_cast<uint64_t>(Op::BrTable));
        ops_.push_back(n);
        for (uint32_t d : depths) {
          Ctrl& c = ctrls_[ctrls_.size() - 1 - d];
          emit_target(c);
          ops_.push_back(nlocals_ + c.height);
          ops_.push_back(label_types(c).size());
        }
      }
      set_unreachable();
      return true;
    }
    case 0x0F: {  // return
      if (!pop_types(ctrls_[0].results)) return false;
      emit(Op::Return, ctrls_[0].results.size());
      set_unreachable();
      return true;
    }
    case 0x10: {  // call
      uint32_t f;
      if (!r_.u32(f)) return false;
      if (f >= m_.func_types.size()) return r_.fail_at(ErrorKind::Invalid, "unknown function", op_at_);
      const FuncType& t = m_.func_type(f);
      if (!pop_types(t.params)) return false;
      push_types(t.results);
      emit(Op::Call, f);
      return true;
    }
    case 0x11: {  // call_indirect
      uint32_t ti, table;
      if (!r_.u32(ti)) return false;
      if (!table_index(table)) return false;
      if (ti >= m_.types.size()) return r_.fail_at(ErrorKind::Invalid, "unknown type", op_at_);
      if (m_.tables[table].elem != ValType::FuncRef) return mismatch();
      if (!pop(ValType::I32)) return false;
      const FuncType& t = m_.types[ti];
      if (!pop_types(t.params)) return false;
      push_types(t.results);
      emit(Op::CallIndirect, m_.type_ids[ti], table);
      return true;
    }
    case 0x1A:  // drop
      if (!pop(kUnknown)) return false;
      emit(Op::Drop);
      return true;
    case 0x1B: {  // select
      if (!pop(ValType::I32)) return false;
      ValType a, b;
      if (!pop(kUnknown, &b) || !pop(kUnknown, &a)) return false;
      if (is_ref(a) || is_ref(b)) return mismatch();
      if (a != b && a != kUnknown && b != kUnknown) return mismatch();
      push(a == kUnknown ? b : a);
      emit(Op::Select);
      return true;
    }
    case 0x1C: {  // select with type
      uint32_t n;
      if (!r_.u32(n)) return false;
      if (n != 1) return r_.fail_at(ErrorKind::Invalid, "invalid result arity", op_at_);
      ValType t;
      if (!read_val_type(r_, t)) return false;
      if (!pop(ValType::I32) || !pop(t) || !pop(t)) return false;
      push(t);
      emit(Op::Select);
      return true;
    }
    case 0x20: {
      uint32_t i;
      if (!local_index(i)) return false;
      push(locals_[i]);
      emit(Op::LocalGet, i);
      return true;
    }
    case 0x21: {
      uint32_t i;
      if (!local_index(i) || !pop(locals_[i])) return false;
      emit(Op::LocalSet, i);
      return true;
    }
    case 0x22: {
      uint32_t i;
      if (!local_index(i) || !pop(locals_[i])) return false;
      push(locals_[i]);
      emit(Op::LocalTee, i);
      return true;
    }
    case 0x23: {
      uint32_t g;
      if (!global_index(g)) return false;
      push(m_.globals[g].type);
      emit(Op::GlobalGet, g);
      return true;
    }
    case 0x24: {
      uint32_t g;
      if (!global_index(g)) return false;
      if (!m_.globals[g].mut) return r_.fail_at(ErrorKind::Invalid, "global is immutable", op_at_);
      if (!pop(m_.globals[g].type)) return false;
      emit(Op::GlobalSet, g);
      return true;
    }
    case 0x25: {
      uint32_t t;
      if (!table_index(t) || !pop(ValType::I32)) return false;
      push(m_.tables[t].elem);
      emit(Op::TableGet, t);
      return true;
    }
    case 0x26: {
      uint32_t t;
      if (!table_index(t) || !pop(m_.tables[t].elem) || !pop(ValType::I32)) return false;
      emit(Op::TableSet, t);
      return true;
    }
    case 0x3F:
    case 0x40: {  // memory.size, memory.grow
      if (!zero_byte() || !need_memory()) return false;
      if (opcode == 0x40 && !pop(ValType::I32)) return false;
      push(ValType::I32);
      emit(opcode == 0x3F ? Op::MemorySize : Op::MemoryGrow);
      return true;
    }
    case 0x41: {
      int32_t v;
      if (!r_.s32(v)) return false;
      push(ValType::I32);
      emit(Op::Const, static_cast<uint32_t>(v));
      return true;
    }
    case 0x42: {
      int64_t v;
      if (!r_.s64(v)) return false;
      push(ValType::I64);
      emit(Op::Const, static_cast<uint64_t>(v));
      return true;
    }
    case 0x43: {
      uint32_t v;
      if (!r_.fixed32(v)) return false;
      push(ValType::F32);
      emit(Op::Const, v);
      return true;
    }
    case 0x44: {
      uint64_t v;
      if (!r_.fixed64(v)) return false;
      push(ValType::F64);
      emit(Op::Const, v);
      return true;
    }
    case 0xD0: {
      ValType t;
      if (!read_ref_type(r_, t)) return false;
      push(t);
      emit(Op::Const, 0);
      return true;
    }
    case 0xD1: {
      ValType t;
      if (!pop(kUnknown, &t)) return false;
      if (t != kUnknown && !is_ref(t)) return mismatch();
      push(ValType::I32);
      emit(Op::I64Eqz);
      return true;
    }
    case 0xD2: {
      uint32_t f;
      if (!r_.u32(f)) return false;
      if (f >= m_.func_types.size()) return r_.fail_at(ErrorKind::Invalid, "unknown function", op_at_);
      if (!ctx_.declared_funcs[f]) return r_.fail_at(ErrorKind::Invalid, "undeclared function reference", op_at_);
      push(ValType::FuncRef);
      emit(Op::RefFunc, f);
      return true;
    }
    case 0xFC:
      return prefixed();
    default:
      break;
  }
  if (opcode >= 0x28 && opcode <= 0x3E) {
    const SimpleOp& s = op_tables().memory[opcode];
    uint32_t align, offset;
    if (!r_.u32(align) || !r_.u32(offset)) return false;
    if (!need_memory()) return false;
    if (align >= 32 || (1u << align) > s.access)
      return r_.fail_at(ErrorKind::Invalid, "alignment must not be larger than natural", op_at_);
    if (s.store) {
      if (!pop(s.result) || !pop(ValType::I32)) return false;
    } else {
      if (!pop(ValType::I32)) return false;
      push(s.result);
    }
    emit(s.op, offset);
    return true;
  }
  const SimpleOp& s = op_tables().numeric[opcode];
  if (!s.valid) return r_.fail_at(ErrorKind::Malformed, "illegal opcode", op_at_);
  for (int i = s.nparams; i-- > 0;)
    if (!pop(s.params[i])) return false;
  push(s.result);
  emit(s.op);
  return true;
}

bool FuncCompiler::prefixed() {
  uint32_t sub;
  if (!r_.u32(sub)) return false;
  if (sub <= 7) {
    const SimpleOp& s = op_tables().numeric[0x100 + sub];
    if (!pop(s.params[0])) return false;
    push(s.result);
    emit(s.op);
    return true;
  }
  switch (sub) {
    case 8: {  // memory.init
      uint32_t d;
      if (!data_index(d) || !zero_byte() || !need_memory()) return false;
      if (!pop(ValType::I32) || !pop(ValType::I32) || !pop(ValType::I32)) return false;
      emit(Op::MemoryInit, d);
      return true;
    }
    case 9: {  // data.drop
      uint32_t d;
      if (!data_index(d)) return false;
      emit(Op::DataDrop, d);
      return true;
    }
    case 10:  // memory.copy
      if (!zero_byte() || !zero_byte() || !need_memory()) return false;
      if (!pop(ValType::I32) || !pop(ValType::I32) || !pop(ValType::I32)) return false;
      emit(Op::MemoryCopy);
      return true;
    case 11:  // memory.fill
      if (!zero_byte() || !need_memory()) return false;
      if (!pop(ValType::I32) || !pop(ValType::I32) || !pop(ValType::I32)) return false;
      emit(Op::MemoryFill);
      return true;
    case 12: {  // table.init
      uint32_t e, t;
      if (!elem_index(e) || !table_index(t)) return false;
      if (m_.elems[e].type != m_.tables[t].elem) return mismatch();
      if (!pop(ValType::I32) || !pop(ValType::I32) || !pop(ValType::I32)) return false;
      emit(Op::TableInit, t, e);
      return true;
    }
    case 13: {  // elem.drop
      uint32_t e;
      if (!elem_index(e)) return false;
      emit(Op::ElemDrop, e);
      return true;
    }
    case 14: {  // table.copy
      uint32_t dst, src;
      if (!table_index(dst) || !table_index(src)) return false;
      if (m_.tables[dst].elem != m_.tables[src].elem) return mismatch();
      if (!pop(ValType::I32) || !pop(ValType::I32) || !pop(ValType::I32)) return false;
      emit(Op::TableCopy, dst, src);
      return true;
    }
    case 15: {  // table.grow
      uint32_t t;
      if (!table_index(t) || !pop(ValType::I32) || !pop(m_.tables[t].elem)) return false;
      push(ValType::I32);
      emit(Op::TableGrow, t);
      return true;
    }
    case 16: {  // table.size
      uint32_t t;
      if (!table_index(t)) return false;
      push(ValType::I32);
      emit(Op::TableSize, t);
      return true;
    }
    case 17: {  // table.fill
      uint32_t t;
      if (!table_index(t) || !pop(ValType::I32) || !pop(m_.tables[t].elem) || !pop(ValType::I32)) return false;
      emit(Op::TableFill, t);
      return true;
    }
    default:
      return r_.fail_at(ErrorKind::Malformed, "illegal opcode", op_at_);
  }
}

}  // namespace

bool compile_body(Reader& r, DecodeContext& ctx, uint32_t func_index, Code& out) {
  return FuncCompiler(r, ctx, func_index, out).run();
}

}  // namespace hy::wasm::detail
