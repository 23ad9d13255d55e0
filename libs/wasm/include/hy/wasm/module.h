#pragma once
// A decoded, validated and translated module. Immutable once compiled, so one
// module can be instantiated any number of times, from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hy/wasm/result.h"
#include "hy/wasm/types.h"

namespace hy::wasm {

struct ImportDesc {
  std::string module;
  std::string name;
  ExternKind kind = ExternKind::Func;
  uint32_t type_index = 0;  // functions
  TableType table;
  MemoryType memory;
  GlobalType global;
};

struct ExportDesc {
  std::string name;
  ExternKind kind = ExternKind::Func;
  uint32_t index = 0;
};

enum class SegmentMode : uint8_t { Active, Passive, Declarative };

// A constant expression, kept as its validated bytes and evaluated when the
// module is instantiated (it may read imported globals).
struct ConstExpr {
  std::vector<uint8_t> bytes;
};

struct GlobalDef {
  GlobalType type;
  ConstExpr init;
};

struct ElemSegment {
  SegmentMode mode = SegmentMode::Passive;
  ValType type = ValType::FuncRef;
  uint32_t table = 0;
  ConstExpr offset;
  std::vector<ConstExpr> items;
};

struct DataSegment {
  SegmentMode mode = SegmentMode::Passive;
  uint32_t memory = 0;
  ConstExpr offset;
  std::vector<uint8_t> bytes;
};

// One function body in the interpreter's internal form.
struct Code {
  uint32_t type_index = 0;
  uint32_t num_params = 0;
  uint32_t num_locals = 0;   // parameters included
  uint32_t num_results = 0;
  uint32_t max_height = 0;   // locals plus the deepest operand stack
  std::vector<uint64_t> ops;
};

class Module {
 public:
  std::vector<FuncType> types;
  std::vector<uint32_t> type_ids;      // canonical id per type index
  std::vector<ImportDesc> imports;
  std::vector<uint32_t> func_types;    // type index of every function, imports first
  std::vector<TableType> tables;       // imports first
  std::vector<MemoryType> memories;    // imports first
  std::vector<GlobalType> globals;     // imports first
  std::vector<GlobalDef> global_defs;  // the module's own globals
  std::vector<ExportDesc> exports;
  std::optional<uint32_t> start;
  std::vector<ElemSegment> elems;
  std::vector<DataSegment> datas;
  std::vector<Code> codes;             // the module's own functions
  uint32_t num_imported_funcs = 0;
  uint32_t num_imported_tables = 0;
  uint32_t num_imported_memories = 0;
  uint32_t num_imported_globals = 0;

  const FuncType& func_type(uint32_t func_index) const { return types[func_types[func_index]]; }
  const ExportDesc* find_export(std::string_view name) const;
};

// Decodes, validates and translates a binary module.
Result<std::shared_ptr<const Module>> compile(std::span<const uint8_t> bytes);

// A process-wide id for structurally equal function types, so that indirect
// calls compare one integer.
uint32_t canonical_type_id(const FuncType& type);

}  // namespace hy::wasm
