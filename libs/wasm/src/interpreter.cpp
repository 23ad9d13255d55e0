// The dispatch loop: direct-threaded over the internal form, one computed
// goto per instruction, frames kept on an explicit stack so deep recursion
// becomes a trap rather than a native stack overflow.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "exec.h"
#include "ir.h"
#include "numeric.h"

namespace hy::wasm::detail {

Error trap(const char* message) { return make_error(ErrorKind::Trap, message); }

namespace {

template <typename T>
inline T fbits(uint64_t v) {
  if constexpr (sizeof(T) == 4) return std::bit_cast<float>(static_cast<uint32_t>(v));
  else return std::bit_cast<double>(v);
}
inline uint64_t f32v(float f) { return std::bit_cast<uint32_t>(f); }
inline uint64_t f64v(double f) { return std::bit_cast<uint64_t>(f); }
inline uint32_t u32(uint64_t v) { return static_cast<uint32_t>(v); }
inline int32_t s32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
inline int64_t s64(uint64_t v) { return static_cast<int64_t>(v); }

}  // namespace

Result<void> call_host(Store& store, FuncInst* f, uint64_t* slots, Instance* caller_inst) {
  const size_t np = f->type.params.size();
  const size_t nr = f->type.results.size();
  Value argv[16];
  Value resv[16];
  std::vector<Value> argbuf, resbuf;
  Value* args = argv;
  Value* res = resv;
  if (np > 16) {
    argbuf.resize(np);
    args = argbuf.data();
  }
  if (nr > 16) {
    resbuf.resize(nr);
    res = resbuf.data();
  }
  for (size_t i = 0; i < np; ++i) args[i] = Value{f->type.params[i], slots[i]};
  for (size_t i = 0; i < nr; ++i) res[i] = Value{f->type.results[i], 0};
  Caller caller(store, caller_inst);
  auto r = f->host(caller, std::span<const Value>(args, np), std::span<Value>(res, nr));
  if (!r) return r;
  for (size_t i = 0; i < nr; ++i) slots[i] = res[i].bits;
  return {};
}

Result<void> run_wasm(Store& store, FuncInst* entry, uint64_t* base) {
  static const void* const kLabels[] = {
#define HY_X(name, ...) &&L_##name,
      HY_WASM_NUMERIC_OPS(HY_X) HY_WASM_LOAD_OPS(HY_X) HY_WASM_STORE_OPS(HY_X)
      HY_WASM_CONTROL_OPS(HY_X)
#undef HY_X
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == static_cast<size_t>(Op::Count));

  Store::Exec& ex = store.exec();
  const bool trap_on_grow = store.limits().trap_on_grow_failure;
  Frame* const frames = ex.frames.get();
  const size_t frame_base = ex.frame_top;
  size_t fi = frame_base;
  uint64_t* const saved_top = ex.sp_top;
  const char* trap_message = nullptr;
  FuncInst* callee = nullptr;
  Error host_error;

  const Code* code = entry->code;
  if (base + code->max_height > ex.values_end) return trap("call stack exhausted");
  uint64_t* fp = base;
  std::fill(fp + code->num_params, fp + code->num_locals, 0);
  uint64_t* sp = fp + code->num_locals;
  Instance* inst = entry->instance;
  const uint64_t* cb = code->ops.data();
  const uint64_t* pc = cb;
  uint8_t* mb = nullptr;
  uint64_t ms = 0;

#define RELOAD_MEM()                                   \
  do {                                                 \
    if (!inst->memories.empty()) {                     \
      mb = inst->memories[0]->data;                    \
      ms = inst->memories[0]->size;                    \
    } else {                                           \
      mb = nullptr;                                    \
      ms = 0;                                          \
    }                                                  \
  } while (0)
#define NEXT() goto* kLabels[*pc++]
// Branches and calls count down to a check of the store's interrupt flag and
// deadline, so an endless loop can always be stopped from outside. Fuzz
// builds also bound every run so that generated endless loops end.
  uint32_t until_poll = 4096;
#define POLL_STOP()                                     \
  do {                                                  \
    if (--until_poll == 0) {                            \
      until_poll = 4096;                                \
      if (const char* why = store.stop_reason()) TRAP(why); \
    }                                                   \
  } while (0)
#ifdef HY_WASM_FUZZ_BUDGET
  uint64_t budget = HY_WASM_FUZZ_BUDGET;
#define SPEND()                                      \
  do {                                               \
    POLL_STOP();                                     \
    if (--budget == 0) TRAP("fuzz budget exhausted"); \
  } while (0)
#else
#define SPEND() POLL_STOP()
#endif
#define TRAP(msg)          \
  do {                     \
    trap_message = (msg);  \
    goto do_trap;          \
  } while (0)

  RELOAD_MEM();
  NEXT();

  // ---- comparisons and arithmetic ----
#define UN(name, expr)      \
  L_##name : {              \
    uint64_t a = sp[-1];    \
    (void)a;                \
    sp[-1] = (expr);        \
    NEXT();                 \
  }
#define BIN(name, expr)     \
  L_##name : {              \
    uint64_t b = sp[-1];    \
    uint64_t a = sp[-2];    \
    sp[-2] = (expr);        \
    --sp;                   \
    NEXT();                 \
  }
#define F32A fbits<float>(a)
#define F32B fbits<float>(b)
#define F64A fbits<double>(a)
#define F64B fbits<double>(b)

  UN(I32Eqz, u32(a) == 0)
  BIN(I32Eq, u32(a) == u32(b))
  BIN(I32Ne, u32(a) != u32(b))
  BIN(I32LtS, s32(a) < s32(b))
  BIN(I32LtU, u32(a) < u32(b))
  BIN(I32GtS, s32(a) > s32(b))
  BIN(I32GtU, u32(a) > u32(b))
  BIN(I32LeS, s32(a) <= s32(b))
  BIN(I32LeU, u32(a) <= u32(b))
  BIN(I32GeS, s32(a) >= s32(b))
  BIN(I32GeU, u32(a) >= u32(b))
  UN(I64Eqz, a == 0)
  BIN(I64Eq, a == b)
  BIN(I64Ne, a != b)
  BIN(I64LtS, s64(a) < s64(b))
  BIN(I64LtU, a < b)
  BIN(I64GtS, s64(a) > s64(b))
  BIN(I64GtU, a > b)
  BIN(I64LeS, s64(a) <= s64(b))
  BIN(I64LeU, a <= b)
  BIN(I64GeS, s64(a) >= s64(b))
  BIN(I64GeU, a >= b)
  BIN(F32Eq, F32A == F32B)
  BIN(F32Ne, F32A != F32B)
  BIN(F32Lt, F32A < F32B)
  BIN(F32Gt, F32A > F32B)
  BIN(F32Le, F32A <= F32B)
  BIN(F32Ge, F32A >= F32B)
  BIN(F64Eq, F64A == F64B)
  BIN(F64Ne, F64A != F64B)
  BIN(F64Lt, F64A < F64B)
  BIN(F64Gt, F64A > F64B)
  BIN(F64Le, F64A <= F64B)
  BIN(F64Ge, F64A >= F64B)
  UN(I32Clz, static_cast<uint64_t>(std::countl_zero(u32(a))))
  UN(I32Ctz, static_cast<uint64_t>(std::countr_zero(u32(a))))
  UN(I32Popcnt, static_cast<uint64_t>(std::popcount(u32(a))))
  BIN(I32Add, u32(a + b))
  BIN(I32Sub, u32(a - b))
  BIN(I32Mul, u32(u32(a) * u32(b)))
  L_I32DivS : {
    int32_t b = s32(sp[-1]), a = s32(sp[-2]);
    if (b == 0) TRAP("integer divide by zero");
    if (a == INT32_MIN && b == -1) TRAP("integer overflow");
    sp[-2] = static_cast<uint32_t>(a / b);
    --sp;
    NEXT();
  }
  L_I32DivU : {
    uint32_t b = u32(sp[-1]), a = u32(sp[-2]);
    if (b == 0) TRAP("integer divide by zero");
    sp[-2] = a / b;
    --sp;
    NEXT();
  }
  L_I32RemS : {
    int32_t b = s32(sp[-1]), a = s32(sp[-2]);
    if (b == 0) TRAP("integer divide by zero");
    sp[-2] = (b == -1) ? 0 : static_cast<uint32_t>(a % b);
    --sp;
    NEXT();
  }
  L_I32RemU : {
    uint32_t b = u32(sp[-1]), a = u32(sp[-2]);
    if (b == 0) TRAP("integer divide by zero");
    sp[-2] = a % b;
    --sp;
    NEXT();
  }
  BIN(I32And, u32(a & b))
  BIN(I32Or, u32(a | b))
  BIN(I32Xor, u32(a ^ b))
  BIN(I32Shl, u32(u32(a) << (b & 31)))
  BIN(I32ShrS, static_cast<uint32_t>(s32(a) >> (b & 31)))
  BIN(I32ShrU, u32(a) >> (b & 31))
  BIN(I32Rotl, std::rotl(u32(a), static_cast<int>(b & 31)))
  BIN(I32Rotr, std::rotr(u32(a), static_cast<int>(b & 31)))
  UN(I64Clz, static_cast<uint64_t>(std::countl_zero(a)))
  UN(I64Ctz, static_cast<uint64_t>(std::countr_zero(a)))
  UN(I64Popcnt, static_cast<uint64_t>(std::popcount(a)))
  BIN(I64Add, a + b)
  BIN(I64Sub, a - b)
  BIN(I64Mul, a * b)
  L_I64DivS : {
    int64_t b = s64(sp[-1]), a = s64(sp[-2]);
    if (b == 0) TRAP("integer divide by zero");
    if (a == INT64_MIN && b == -1) TRAP("integer overflow");
    sp[-2] = static_cast<uint64_t>(a / b);
    --sp;
    NEXT();
  }
  L_I64DivU : {
    uint64_t b = sp[-1], a = sp[-2];
    if (b == 0) TRAP("integer divide by zero");
    sp[-2] = a / b;
    --sp;
    NEXT();
  }
  L_I64RemS : {
    int64_t b = s64(sp[-1]), a = s64(sp[-2]);
    if (b == 0) TRAP("integer divide by zero");
    sp[-2] = (b == -1) ? 0 : static_cast<uint64_t>(a % b);
    --sp;
    NEXT();
  }
  L_I64RemU : {
    uint64_t b = sp[-1], a = sp[-2];
    if (b == 0) TRAP("integer divide by zero");
    sp[-2] = a % b;
    --sp;
    NEXT();
  }
  BIN(I64And, a & b)
  BIN(I64Or, a | b)
  BIN(I64Xor, a ^ b)
  BIN(I64Shl, a << (b & 63))
  BIN(I64ShrS, static_cast<uint64_t>(s64(a) >> (b & 63)))
  BIN(I64ShrU, a >> (b & 63))
  BIN(I64Rotl, std::rotl(a, static_cast<int>(b & 63)))
  BIN(I64Rotr, std::rotr(a, static_cast<int>(b & 63)))
  UN(F32Abs, u32(a) & 0x7FFFFFFFu)
  UN(F32Neg, u32(a) ^ 0x80000000u)
  UN(F32Ceil, f32v(wasm_ceil(F32A)))
  UN(F32Floor, f32v(wasm_floor(F32A)))
  UN(F32Trunc, f32v(wasm_trunc_float(F32A)))
  UN(F32Nearest, f32v(wasm_nearest(F32A)))
  UN(F32Sqrt, f32v(std::sqrt(F32A)))
  BIN(F32Add, f32v(F32A + F32B))
  BIN(F32Sub, f32v(F32A - F32B))
  BIN(F32Mul, f32v(F32A * F32B))
  BIN(F32Div, f32v(F32A / F32B))
  BIN(F32Min, f32v(wasm_min(F32A, F32B)))
  BIN(F32Max, f32v(wasm_max(F32A, F32B)))
  BIN(F32Copysign, (u32(a) & 0x7FFFFFFFu) | (u32(b) & 0x80000000u))
  UN(F64Abs, a & 0x7FFFFFFFFFFFFFFFull)
  UN(F64Neg, a ^ 0x8000000000000000ull)
  UN(F64Ceil, f64v(wasm_ceil(F64A)))
  UN(F64Floor, f64v(wasm_floor(F64A)))
  UN(F64Trunc, f64v(wasm_trunc_float(F64A)))
  UN(F64Nearest, f64v(wasm_nearest(F64A)))
  UN(F64Sqrt, f64v(std::sqrt(F64A)))
  BIN(F64Add, f64v(F64A + F64B))
  BIN(F64Sub, f64v(F64A - F64B))
  BIN(F64Mul, f64v(F64A * F64B))
  BIN(F64Div, f64v(F64A / F64B))
  BIN(F64Min, f64v(wasm_min(F64A, F64B)))
  BIN(F64Max, f64v(wasm_max(F64A, F64B)))
  BIN(F64Copysign, (a & 0x7FFFFFFFFFFFFFFFull) | (b & 0x8000000000000000ull))
  UN(I32WrapI64, u32(a))

#define TRUNC(name, I, F)                                         \
  L_##name : {                                                    \
    I out;                                                        \
    switch (wasm_trunc<I>(fbits<F>(sp[-1]), out)) {               \
      case TruncResult::Nan: TRAP("invalid conversion to integer"); \
      case TruncResult::Overflow: TRAP("integer overflow");       \
      case TruncResult::Ok: break;                                \
    }                                                             \
    sp[-1] = static_cast<uint64_t>(static_cast<std::make_unsigned_t<I>>(out)); \
    NEXT();                                                       \
  }
  TRUNC(I32TruncF32S, int32_t, float)
  TRUNC(I32TruncF32U, uint32_t, float)
  TRUNC(I32TruncF64S, int32_t, double)
  TRUNC(I32TruncF64U, uint32_t, double)
  UN(I64ExtendI32S, static_cast<uint64_t>(static_cast<int64_t>(s32(a))))
  UN(I64ExtendI32U, u32(a))
  TRUNC(I64TruncF32S, int64_t, float)
  TRUNC(I64TruncF32U, uint64_t, float)
  TRUNC(I64TruncF64S, int64_t, double)
  TRUNC(I64TruncF64U, uint64_t, double)
  UN(F32ConvertI32S, f32v(static_cast<float>(s32(a))))
  UN(F32ConvertI32U, f32v(static_cast<float>(u32(a))))
  UN(F32ConvertI64S, f32v(static_cast<float>(s64(a))))
  UN(F32ConvertI64U, f32v(static_cast<float>(a)))
  UN(F32DemoteF64, f32v(static_cast<float>(F64A)))
  UN(F64ConvertI32S, f64v(static_cast<double>(s32(a))))
  UN(F64ConvertI32U, f64v(static_cast<double>(u32(a))))
  UN(F64ConvertI64S, f64v(static_cast<double>(s64(a))))
  UN(F64ConvertI64U, f64v(static_cast<double>(a)))
  UN(F64PromoteF32, f64v(static_cast<double>(F32A)))
  UN(I32ReinterpretF32, u32(a))
  UN(I64ReinterpretF64, a)
  UN(F32ReinterpretI32, u32(a))
  UN(F64ReinterpretI64, a)
  UN(I32Extend8S, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(a))))
  UN(I32Extend16S, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(a))))
  UN(I64Extend8S, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(a))))
  UN(I64Extend16S, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(a))))
  UN(I64Extend32S, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(a))))
  UN(I32TruncSatF32S, static_cast<uint32_t>(wasm_trunc_sat<int32_t>(F32A)))
  UN(I32TruncSatF32U, wasm_trunc_sat<uint32_t>(F32A))
  UN(I32TruncSatF64S, static_cast<uint32_t>(wasm_trunc_sat<int32_t>(F64A)))
  UN(I32TruncSatF64U, wasm_trunc_sat<uint32_t>(F64A))
  UN(I64TruncSatF32S, static_cast<uint64_t>(wasm_trunc_sat<int64_t>(F32A)))
  UN(I64TruncSatF32U, wasm_trunc_sat<uint64_t>(F32A))
  UN(I64TruncSatF64S, static_cast<uint64_t>(wasm_trunc_sat<int64_t>(F64A)))
  UN(I64TruncSatF64U, wasm_trunc_sat<uint64_t>(F64A))

  // ---- memory ----
#define LOAD(name, T, EXT)                                    \
  L_##name : {                                                \
    uint64_t ea = static_cast<uint64_t>(u32(sp[-1])) + *pc++; \
    if (ea + sizeof(T) > ms) TRAP("out of bounds memory access"); \
    T v;                                                      \
    std::memcpy(&v, mb + ea, sizeof(T));                      \
    sp[-1] = EXT(v);                                          \
    NEXT();                                                   \
  }
#define ZX(v) static_cast<uint64_t>(v)
#define SX32(v) static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int32_t>(v)))
#define SX64(v) static_cast<uint64_t>(static_cast<int64_t>(v))
  LOAD(I32Load, uint32_t, ZX)
  LOAD(I64Load, uint64_t, ZX)
  LOAD(F32Load, uint32_t, ZX)
  LOAD(F64Load, uint64_t, ZX)
  LOAD(I32Load8S, int8_t, SX32)
  LOAD(I32Load8U, uint8_t, ZX)
  LOAD(I32Load16S, int16_t, SX32)
  LOAD(I32Load16U, uint16_t, ZX)
  LOAD(I64Load8S, int8_t, SX64)
  LOAD(I64Load8U, uint8_t, ZX)
  LOAD(I64Load16S, int16_t, SX64)
  LOAD(I64Load16U, uint16_t, ZX)
  LOAD(I64Load32S, int32_t, SX64)
  LOAD(I64Load32U, uint32_t, ZX)
#define STORE(name, T)                                        \
  L_##name : {                                                \
    uint64_t ea = static_cast<uint64_t>(u32(sp[-2])) + *pc++; \
    if (ea + sizeof(T) > ms) TRAP("out of bounds memory access"); \
    T v = static_cast<T>(sp[-1]);                             \
    std::memcpy(mb + ea, &v, sizeof(T));                      \
    sp -= 2;                                                  \
    NEXT();                                                   \
  }
  STORE(I32Store, uint32_t)
  STORE(I64Store, uint64_t)
  STORE(F32Store, uint32_t)
  STORE(F64Store, uint64_t)
  STORE(I32Store8, uint8_t)
  STORE(I32Store16, uint16_t)
  STORE(I64Store8, uint8_t)
  STORE(I64Store16, uint16_t)
  STORE(I64Store32, uint32_t)

  // ---- control ----
L_Unreachable:
  TRAP("unreachable");
L_Br:
  SPEND();
  pc = cb + pc[0];
  NEXT();
L_BrMove : {
  SPEND();
  const uint64_t keep = pc[2];
  uint64_t* dst = fp + pc[1];
  std::memmove(dst, sp - keep, keep * sizeof(uint64_t));
  sp = dst + keep;
  pc = cb + pc[0];
  NEXT();
}
L_BrIf:
  SPEND();
  if (u32(*--sp)) pc = cb + pc[0];
  else ++pc;
  NEXT();
L_BrIfMove:
  if (u32(*--sp)) goto L_BrMove;
  pc += 3;
  NEXT();
L_BrUnless:
  if (!u32(*--sp)) pc = cb + pc[0];
  else ++pc;
  NEXT();
L_BrTable : {
  SPEND();
  const uint64_t n = pc[0];
  uint64_t idx = u32(*--sp);
  if (idx > n) idx = n;
  const uint64_t* e = pc + 1 + idx * 3;
  const uint64_t keep = e[2];
  uint64_t* dst = fp + e[1];
  std::memmove(dst, sp - keep, keep * sizeof(uint64_t));
  sp = dst + keep;
  pc = cb + e[0];
  NEXT();
}
L_Return : {
  const uint64_t n = pc[0];
  std::memmove(fp, sp - n, n * sizeof(uint64_t));
  sp = fp + n;
  if (fi == frame_base) {
    ex.sp_top = saved_top;
    return {};
  }
  const Frame& f = frames[--fi];
  pc = f.pc;
  fp = f.fp;
  cb = f.code;
  inst = f.inst;
  RELOAD_MEM();
  NEXT();
}
L_Call:
  callee = inst->funcs[*pc++];
  goto do_call;
do_call : {
  SPEND();
  if (callee->code) {
    const Code* c = callee->code;
    uint64_t* nfp = sp - c->num_params;
    if (fi + 1 >= Store::Exec::kFrames || nfp + c->max_height > ex.values_end) TRAP("call stack exhausted");
    frames[fi++] = Frame{pc, fp, cb, inst};
    fp = nfp;
    std::fill(fp + c->num_params, fp + c->num_locals, 0);
    sp = fp + c->num_locals;
    inst = callee->instance;
    cb = c->ops.data();
    pc = cb;
    RELOAD_MEM();
    NEXT();
  }
  const size_t np = callee->type.params.size();
  const size_t nr = callee->type.results.size();
  uint64_t* args = sp - np;
  if (args + std::max(np, nr) > ex.values_end) TRAP("call stack exhausted");
  ex.sp_top = args + std::max(np, nr);
  ex.frame_top = fi;
  bool host_ok;
  {
    // Scoped so that no destructor lies on the path of the next dispatch.
    Result<void> r = call_host(store, callee, args, inst);
    host_ok = r.ok();
    if (!host_ok) host_error = std::move(r).error();
  }
  ex.frame_top = frame_base;
  if (!host_ok) {
    ex.sp_top = saved_top;
    return host_error;
  }
  sp = args + nr;
  RELOAD_MEM();
  NEXT();
}
L_CallIndirect : {
  const uint64_t type_id = pc[0];
  TableInst* t = inst->tables[pc[1]];
  pc += 2;
  const uint32_t i = u32(*--sp);
  if (i >= t->elems.size()) TRAP("undefined element");
  callee = reinterpret_cast<FuncInst*>(t->elems[i]);
  if (!callee) TRAP("uninitialized element");
  if (callee->type_id != type_id) TRAP("indirect call type mismatch");
  goto do_call;
}
L_Drop:
  --sp;
  NEXT();
L_Select : {
  const uint32_t c = u32(sp[-1]);
  sp -= 2;
  if (!c) sp[-1] = sp[0];
  NEXT();
}
L_LocalGet:
  *sp++ = fp[*pc++];
  NEXT();
L_LocalSet:
  fp[*pc++] = *--sp;
  NEXT();
L_LocalTee:
  fp[*pc++] = sp[-1];
  NEXT();
L_GlobalGet:
  *sp++ = inst->globals[*pc++]->bits;
  NEXT();
L_GlobalSet:
  inst->globals[*pc++]->bits = *--sp;
  NEXT();
L_TableGet : {
  TableInst* t = inst->tables[*pc++];
  const uint32_t i = u32(sp[-1]);
  if (i >= t->elems.size()) TRAP("out of bounds table access");
  sp[-1] = t->elems[i];
  NEXT();
}
L_TableSet : {
  TableInst* t = inst->tables[*pc++];
  const uint32_t i = u32(sp[-2]);
  if (i >= t->elems.size()) TRAP("out of bounds table access");
  t->elems[i] = sp[-1];
  sp -= 2;
  NEXT();
}
L_MemorySize:
  *sp++ = ms / 65536;
  NEXT();
L_MemoryGrow : {
  const int64_t r = inst->memories[0]->grow(u32(sp[-1]));
  if (r < 0 && trap_on_grow) TRAP("memory growth beyond the store limit");
  sp[-1] = static_cast<uint32_t>(r);
  RELOAD_MEM();
  NEXT();
}
L_Const:
  *sp++ = *pc++;
  NEXT();
L_RefFunc:
  *sp++ = reinterpret_cast<uint64_t>(inst->funcs[*pc++]);
  NEXT();
L_MemoryInit : {
  auto& seg = inst->datas[*pc++];
  const uint64_t n = u32(sp[-1]), s = u32(sp[-2]), d = u32(sp[-3]);
  sp -= 3;
  if (s + n > seg.size() || d + n > ms) TRAP("out of bounds memory access");
  if (n) std::memcpy(mb + d, seg.data() + s, n);
  NEXT();
}
L_DataDrop:
  inst->datas[*pc++] = {};
  NEXT();
L_MemoryCopy : {
  const uint64_t n = u32(sp[-1]), s = u32(sp[-2]), d = u32(sp[-3]);
  sp -= 3;
  if (s + n > ms || d + n > ms) TRAP("out of bounds memory access");
  if (n) std::memmove(mb + d, mb + s, n);
  NEXT();
}
L_MemoryFill : {
  const uint64_t n = u32(sp[-1]), d = u32(sp[-3]);
  const uint8_t v = static_cast<uint8_t>(sp[-2]);
  sp -= 3;
  if (d + n > ms) TRAP("out of bounds memory access");
  if (n) std::memset(mb + d, v, n);
  NEXT();
}
L_TableInit : {
  TableInst* t = inst->tables[pc[0]];
  auto& seg = inst->elems[pc[1]];
  pc += 2;
  const uint64_t n = u32(sp[-1]), s = u32(sp[-2]), d = u32(sp[-3]);
  sp -= 3;
  if (s + n > seg.size() || d + n > t->elems.size()) TRAP("out of bounds table access");
  std::copy_n(seg.begin() + s, n, t->elems.begin() + d);
  NEXT();
}
L_ElemDrop:
  inst->elems[*pc++] = {};
  NEXT();
L_TableCopy : {
  TableInst* dt = inst->tables[pc[0]];
  TableInst* st = inst->tables[pc[1]];
  pc += 2;
  const uint64_t n = u32(sp[-1]), s = u32(sp[-2]), d = u32(sp[-3]);
  sp -= 3;
  if (s + n > st->elems.size() || d + n > dt->elems.size()) TRAP("out of bounds table access");
  if (n) std::memmove(dt->elems.data() + d, st->elems.data() + s, n * sizeof(uint64_t));
  NEXT();
}
L_TableGrow : {
  TableInst* t = inst->tables[*pc++];
  const int64_t r = t->grow(u32(sp[-1]), sp[-2]);
  if (r < 0 && trap_on_grow) TRAP("table growth beyond the store limit");
  --sp;
  sp[-1] = static_cast<uint32_t>(r);
  NEXT();
}
L_TableSize:
  *sp++ = inst->tables[*pc++]->elems.size();
  NEXT();
L_TableFill : {
  TableInst* t = inst->tables[*pc++];
  const uint64_t n = u32(sp[-1]), i = u32(sp[-3]);
  const uint64_t v = sp[-2];
  sp -= 3;
  if (i + n > t->elems.size()) TRAP("out of bounds table access");
  std::fill_n(t->elems.begin() + i, n, v);
  NEXT();
}

do_trap:
  ex.sp_top = saved_top;
  ex.frame_top = frame_base;
  return trap(trap_message);
}

}  // namespace hy::wasm::detail
