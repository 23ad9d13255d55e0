#pragma once
// The internal instruction set that validated function bodies are translated
// into. Every instruction is one 64-bit word of opcode followed by its
// immediates; branch targets are word indices into the same function.

#include <cstdint>

namespace hy::wasm::detail {

// Pure stack operators: X(name, wasm opcode, signature "params:result") where
// i=i32, I=i64, f=f32, F=f64. Opcodes above 0xFF are 0xFC-prefixed ones.
#define HY_WASM_NUMERIC_OPS(X)                                                  \
  X(I32Eqz, 0x45, "i:i") X(I32Eq, 0x46, "ii:i") X(I32Ne, 0x47, "ii:i")          \
  X(I32LtS, 0x48, "ii:i") X(I32LtU, 0x49, "ii:i") X(I32GtS, 0x4A, "ii:i")       \
  X(I32GtU, 0x4B, "ii:i") X(I32LeS, 0x4C, "ii:i") X(I32LeU, 0x4D, "ii:i")       \
  X(I32GeS, 0x4E, "ii:i") X(I32GeU, 0x4F, "ii:i")                               \
  X(I64Eqz, 0x50, "I:i") X(I64Eq, 0x51, "II:i") X(I64Ne, 0x52, "II:i")          \
  X(I64LtS, 0x53, "II:i") X(I64LtU, 0x54, "II:i") X(I64GtS, 0x55, "II:i")       \
  X(I64GtU, 0x56, "II:i") X(I64LeS, 0x57, "II:i") X(I64LeU, 0x58, "II:i")       \
  X(I64GeS, 0x59, "II:i") X(I64GeU, 0x5A, "II:i")                               \
  X(F32Eq, 0x5B, "ff:i") X(F32Ne, 0x5C, "ff:i") X(F32Lt, 0x5D, "ff:i")          \
  X(F32Gt, 0x5E, "ff:i") X(F32Le, 0x5F, "ff:i") X(F32Ge, 0x60, "ff:i")          \
  X(F64Eq, 0x61, "FF:i") X(F64Ne, 0x62, "FF:i") X(F64Lt, 0x63, "FF:i")          \
  X(F64Gt, 0x64, "FF:i") X(F64Le, 0x65, "FF:i") X(F64Ge, 0x66, "FF:i")          \
  X(I32Clz, 0x67, "i:i") X(I32Ctz, 0x68, "i:i") X(I32Popcnt, 0x69, "i:i")       \
  X(I32Add, 0x6A, "ii:i") X(I32Sub, 0x6B, "ii:i") X(I32Mul, 0x6C, "ii:i")       \
  X(I32DivS, 0x6D, "ii:i") X(I32DivU, 0x6E, "ii:i") X(I32RemS, 0x6F, "ii:i")    \
  X(I32RemU, 0x70, "ii:i") X(I32And, 0x71, "ii:i") X(I32Or, 0x72, "ii:i")       \
  X(I32Xor, 0x73, "ii:i") X(I32Shl, 0x74, "ii:i") X(I32ShrS, 0x75, "ii:i")      \
  X(I32ShrU, 0x76, "ii:i") X(I32Rotl, 0x77, "ii:i") X(I32Rotr, 0x78, "ii:i")    \
  X(I64Clz, 0x79, "I:I") X(I64Ctz, 0x7A, "I:I") X(I64Popcnt, 0x7B, "I:I")       \
  X(I64Add, 0x7C, "II:I") X(I64Sub, 0x7D, "II:I") X(I64Mul, 0x7E, "II:I")       \
  X(I64DivS, 0x7F, "II:I") X(I64DivU, 0x80, "II:I") X(I64RemS, 0x81, "II:I")    \
  X(I64RemU, 0x82, "II:I") X(I64And, 0x83, "II:I") X(I64Or, 0x84, "II:I")       \
  X(I64Xor, 0x85, "II:I") X(I64Shl, 0x86, "II:I") X(I64ShrS, 0x87, "II:I")      \
  X(I64ShrU, 0x88, "II:I") X(I64Rotl, 0x89, "II:I") X(I64Rotr, 0x8A, "II:I")    \
  X(F32Abs, 0x8B, "f:f") X(F32Neg, 0x8C, "f:f") X(F32Ceil, 0x8D, "f:f")         \
  X(F32Floor, 0x8E, "f:f") X(F32Trunc, 0x8F, "f:f") X(F32Nearest, 0x90, "f:f")  \
  X(F32Sqrt, 0x91, "f:f") X(F32Add, 0x92, "ff:f") X(F32Sub, 0x93, "ff:f")       \
  X(F32Mul, 0x94, "ff:f") X(F32Div, 0x95, "ff:f") X(F32Min, 0x96, "ff:f")       \
  X(F32Max, 0x97, "ff:f") X(F32Copysign, 0x98, "ff:f")                          \
  X(F64Abs, 0x99, "F:F") X(F64Neg, 0x9A, "F:F") X(F64Ceil, 0x9B, "F:F")         \
  X(F64Floor, 0x9C, "F:F") X(F64Trunc, 0x9D, "F:F") X(F64Nearest, 0x9E, "F:F")  \
  X(F64Sqrt, 0x9F, "F:F") X(F64Add, 0xA0, "FF:F") X(F64Sub, 0xA1, "FF:F")       \
  X(F64Mul, 0xA2, "FF:F") X(F64Div, 0xA3, "FF:F") X(F64Min, 0xA4, "FF:F")       \
  X(F64Max, 0xA5, "FF:F") X(F64Copysign, 0xA6, "FF:F")                          \
  X(I32WrapI64, 0xA7, "I:i") X(I32TruncF32S, 0xA8, "f:i")                       \
  X(I32TruncF32U, 0xA9, "f:i") X(I32TruncF64S, 0xAA, "F:i")                     \
  X(I32TruncF64U, 0xAB, "F:i") X(I64ExtendI32S, 0xAC, "i:I")                    \
  X(I64ExtendI32U, 0xAD, "i:I") X(I64TruncF32S, 0xAE, "f:I")                    \
  X(I64TruncF32U, 0xAF, "f:I") X(I64TruncF64S, 0xB0, "F:I")                     \
  X(I64TruncF64U, 0xB1, "F:I") X(F32ConvertI32S, 0xB2, "i:f")                   \
  X(F32ConvertI32U, 0xB3, "i:f") X(F32ConvertI64S, 0xB4, "I:f")                 \
  X(F32ConvertI64U, 0xB5, "I:f") X(F32DemoteF64, 0xB6, "F:f")                   \
  X(F64ConvertI32S, 0xB7, "i:F") X(F64ConvertI32U, 0xB8, "i:F")                 \
  X(F64ConvertI64S, 0xB9, "I:F") X(F64ConvertI64U, 0xBA, "I:F")                 \
  X(F64PromoteF32, 0xBB, "f:F") X(I32ReinterpretF32, 0xBC, "f:i")               \
  X(I64ReinterpretF64, 0xBD, "F:I") X(F32ReinterpretI32, 0xBE, "i:f")           \
  X(F64ReinterpretI64, 0xBF, "I:F") X(I32Extend8S, 0xC0, "i:i")                 \
  X(I32Extend16S, 0xC1, "i:i") X(I64Extend8S, 0xC2, "I:I")                      \
  X(I64Extend16S, 0xC3, "I:I") X(I64Extend32S, 0xC4, "I:I")                     \
  X(I32TruncSatF32S, 0x100, "f:i") X(I32TruncSatF32U, 0x101, "f:i")             \
  X(I32TruncSatF64S, 0x102, "F:i") X(I32TruncSatF64U, 0x103, "F:i")             \
  X(I64TruncSatF32S, 0x104, "f:I") X(I64TruncSatF32U, 0x105, "f:I")             \
  X(I64TruncSatF64S, 0x106, "F:I") X(I64TruncSatF64U, 0x107, "F:I")

// Memory accesses: X(name, wasm opcode, value type char, access bytes).
#define HY_WASM_LOAD_OPS(X)                                                     \
  X(I32Load, 0x28, 'i', 4) X(I64Load, 0x29, 'I', 8) X(F32Load, 0x2A, 'f', 4)    \
  X(F64Load, 0x2B, 'F', 8) X(I32Load8S, 0x2C, 'i', 1) X(I32Load8U, 0x2D, 'i', 1) \
  X(I32Load16S, 0x2E, 'i', 2) X(I32Load16U, 0x2F, 'i', 2)                       \
  X(I64Load8S, 0x30, 'I', 1) X(I64Load8U, 0x31, 'I', 1)                         \
  X(I64Load16S, 0x32, 'I', 2) X(I64Load16U, 0x33, 'I', 2)                       \
  X(I64Load32S, 0x34, 'I', 4) X(I64Load32U, 0x35, 'I', 4)
#define HY_WASM_STORE_OPS(X)                                                    \
  X(I32Store, 0x36, 'i', 4) X(I64Store, 0x37, 'I', 8) X(F32Store, 0x38, 'f', 4) \
  X(F64Store, 0x39, 'F', 8) X(I32Store8, 0x3A, 'i', 1) X(I32Store16, 0x3B, 'i', 2) \
  X(I64Store8, 0x3C, 'I', 1) X(I64Store16, 0x3D, 'I', 2) X(I64Store32, 0x3E, 'I', 4)

// Everything else: X(name, number of immediate words; -1 = variable).
#define HY_WASM_CONTROL_OPS(X)                                                  \
  X(Unreachable, 0) X(Br, 1) X(BrMove, 3) X(BrIf, 1) X(BrIfMove, 3)             \
  X(BrUnless, 1) X(BrTable, -1) X(Return, 1) X(Call, 1) X(CallIndirect, 2)      \
  X(Drop, 0) X(Select, 0) X(LocalGet, 1) X(LocalSet, 1) X(LocalTee, 1)          \
  X(GlobalGet, 1) X(GlobalSet, 1) X(TableGet, 1) X(TableSet, 1)                 \
  X(MemorySize, 0) X(MemoryGrow, 0) X(Const, 1) X(RefFunc, 1)                   \
  X(MemoryInit, 1) X(DataDrop, 1) X(MemoryCopy, 0) X(MemoryFill, 0)             \
  X(TableInit, 2) X(ElemDrop, 1) X(TableCopy, 2) X(TableGrow, 1)                \
  X(TableSize, 1) X(TableFill, 1)

enum class Op : uint32_t {
#define HY_X(name, ...) name,
  HY_WASM_NUMERIC_OPS(HY_X) HY_WASM_LOAD_OPS(HY_X) HY_WASM_STORE_OPS(HY_X)
  HY_WASM_CONTROL_OPS(HY_X)
#undef HY_X
  Count
};

}  // namespace hy::wasm::detail
