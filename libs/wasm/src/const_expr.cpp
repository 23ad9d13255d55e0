// Validation of constant expressions (global initialisers and segment
// offsets and items).

#include <vector>

#include "decoder_internal.h"

namespace hy::wasm::detail {

bool read_const_expr(Reader& r, DecodeContext& ctx, ValType expected, bool globals_imported_only,
                     ConstExpr& out) {
  const Module& m = ctx.module;
  size_t start = r.pos();
  std::vector<ValType> stack;
  auto binary = [&](ValType t) {
    if (stack.size() < 2 || stack.back() != t || stack[stack.size() - 2] != t)
      return r.fail(ErrorKind::Invalid, "type mismatch");
    stack.pop_back();
    return true;
  };
  for (;;) {
    size_t op_at = r.pos();
    uint8_t op;
    if (!r.byte(op)) return false;
    switch (op) {
      case 0x0B: {
        if (stack.size() != 1 || stack[0] != expected) return r.fail(ErrorKind::Invalid, "type mismatch");
        out.bytes.assign(r.data() + start, r.data() + r.pos());
        return true;
      }
      case 0x41: { int32_t v; if (!r.s32(v)) return false; stack.push_back(ValType::I32); break; }
      case 0x42: { int64_t v; if (!r.s64(v)) return false; stack.push_back(ValType::I64); break; }
      case 0x43: { uint32_t v; if (!r.fixed32(v)) return false; stack.push_back(ValType::F32); break; }
      case 0x44: { uint64_t v; if (!r.fixed64(v)) return false; stack.push_back(ValType::F64); break; }
      case 0xD0: { ValType t; if (!read_ref_type(r, t)) return false; stack.push_back(t); break; }
      case 0xD2: {
        uint32_t f;
        if (!r.u32(f)) return false;
        if (f >= m.func_types.size()) return r.fail(ErrorKind::Invalid, "unknown function");
        if (f < ctx.declared_funcs.size()) ctx.declared_funcs[f] = true;
        stack.push_back(ValType::FuncRef);
        break;
      }
      case 0x23: {
        uint32_t g;
        if (!r.u32(g)) return false;
        size_t visible = globals_imported_only ? m.num_imported_globals : m.globals.size();
        if (g >= visible) return r.fail(ErrorKind::Invalid, "unknown global");
        if (m.globals[g].mut) return r.fail(ErrorKind::Invalid, "constant expression required");
        stack.push_back(m.globals[g].type);
        break;
      }
      case 0x6A: case 0x6B: case 0x6C:
        if (!binary(ValType::I32)) return false;
        break;
      case 0x7C: case 0x7D: case 0x7E:
        if (!binary(ValType::I64)) return false;
        break;
      default:
        return r.fail_at(ErrorKind::Invalid, "constant expression required", op_at);
    }
  }
}

}  // namespace hy::wasm::detail
