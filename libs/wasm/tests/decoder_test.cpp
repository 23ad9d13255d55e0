#include <gtest/gtest.h>

#include "hy/wasm/module.h"
#include "module_builder.h"

namespace hy::wasm {
namespace {

using namespace test;

struct BadModule {
  const char* name;
  Bytes bytes;
  ErrorKind kind;
  const char* message;
  const char* offset;  // expected "at byte offset N" context
};

void PrintTo(const BadModule& c, std::ostream* os) { *os << c.name; }

class DecoderRejects : public ::testing::TestWithParam<BadModule> {};

TEST_P(DecoderRejects, WithKindMessageAndOffset) {
  const BadModule& c = GetParam();
  auto r = compile(c.bytes);
  ASSERT_FALSE(r.ok()) << c.name;
  EXPECT_EQ(r.error().kind, c.kind) << c.name;
  EXPECT_EQ(r.error().message, c.message) << c.name;
  ASSERT_FALSE(r.error().context.empty());
  EXPECT_EQ(r.error().context.front(), c.offset) << c.name;
}

const Bytes kI32I32 = section(1, vec({func_type({I32, I32}, {I32})}));

INSTANTIATE_TEST_SUITE_P(
    Cases, DecoderRejects,
    ::testing::Values(
        BadModule{"empty", {}, ErrorKind::Malformed, "magic header not detected", "at byte offset 0"},
        BadModule{"wrong magic", {0, 'a', 's', 'n', 1, 0, 0, 0}, ErrorKind::Malformed, "magic header not detected",
                  "at byte offset 0"},
        BadModule{"version 2", {0, 'a', 's', 'm', 2, 0, 0, 0}, ErrorKind::Malformed, "unknown binary version",
                  "at byte offset 4"},
        BadModule{"unknown section", module({Bytes{13, 0}}), ErrorKind::Malformed, "malformed section id",
                  "at byte offset 8"},
        BadModule{"section past the end", module({Bytes{1, 5, 0}}), ErrorKind::Malformed, "length out of bounds",
                  "at byte offset 10"},
        BadModule{"overlong integer", module({Bytes{1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}}), ErrorKind::Malformed,
                  "integer representation too long", "at byte offset 14"},
        BadModule{"function without code",
                  module({kI32I32, section(3, vec({leb(0)}))}), ErrorKind::Malformed,
                  "function and code section have inconsistent lengths", "at byte offset 21"},
        BadModule{"type mismatch in body",
                  module({kI32I32, section(3, vec({leb(0)})),
                          section(10, vec({body({0x20, 0, 0x42, 1, 0x6A})}))}),
                  ErrorKind::Invalid, "type mismatch", "at byte offset 30"},
        BadModule{"unknown local",
                  module({kI32I32, section(3, vec({leb(0)})), section(10, vec({body({0x20, 5})}))}),
                  ErrorKind::Invalid, "unknown local", "at byte offset 26"},
        BadModule{"two memories",
                  module({section(5, vec({Bytes{0, 1}, Bytes{0, 1}}))}), ErrorKind::Invalid, "multiple memories",
                  "at byte offset 15"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(Decoder, AcceptsAndDescribesAValidModule) {
  Bytes bytes = module({kI32I32, section(3, vec({leb(0)})),
                        section(7, vec({cat({str("add"), Bytes{0x00}, leb(0)})})),
                        section(10, vec({body({0x20, 0, 0x20, 1, 0x6A})}))});
  auto m = compile(bytes);
  ASSERT_TRUE(m.ok()) << m.error().full_text();
  const ExportDesc* e = (*m)->find_export("add");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, ExternKind::Func);
  EXPECT_EQ(func_type_text((*m)->func_type(e->index)), "(i32 i32) -> (i32)");
}

TEST(Decoder, TruncatedModulesNeverCrash) {
  Bytes bytes = module({kI32I32, section(3, vec({leb(0)})),
                        section(7, vec({cat({str("add"), Bytes{0x00}, leb(0)})})),
                        section(10, vec({body({0x20, 0, 0x20, 1, 0x6A})}))});
  // Only the bare header and the header with the type section are whole modules.
  const size_t whole[] = {8, 8 + kI32I32.size()};
  for (size_t n = 0; n < bytes.size(); ++n) {
    auto m = compile(std::span<const uint8_t>(bytes.data(), n));
    const bool expect_ok = n == whole[0] || n == whole[1];
    EXPECT_EQ(m.ok(), expect_ok) << "prefix of " << n << " bytes";
  }
}

}  // namespace
}  // namespace hy::wasm
