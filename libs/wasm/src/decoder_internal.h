#pragma once
// Pieces of the decoder shared between the section reader and the function
// body translator.

#include <vector>

#include "hy/wasm/module.h"
#include "reader.h"

namespace hy::wasm::detail {

struct DecodeContext {
  Module& module;
  std::vector<bool> declared_funcs;  // functions that ref.func may name
  bool has_data_count = false;
  uint32_t data_count = 0;
};

bool read_val_type(Reader& r, ValType& out);
bool read_ref_type(Reader& r, ValType& out);

// Reads and validates a constant expression up to its end opcode.
// Global initialisers may only read imported globals.
bool read_const_expr(Reader& r, DecodeContext& ctx, ValType expected, bool globals_imported_only,
                     ConstExpr& out);

// Validates one function body and translates it into the internal form.
bool compile_body(Reader& r, DecodeContext& ctx, uint32_t func_index, Code& out);

}  // namespace hy::wasm::detail
