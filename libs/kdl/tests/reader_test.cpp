#include <gtest/gtest.h>

#include <string>

#include "kdl/reader.hpp"
#include "kdl/writer.hpp"

namespace hy::kdl {
namespace {

Document must_read(std::string_view text) {
    auto r = read(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().describe(text));
    return r.ok() ? std::move(r.value()) : Document{};
}

TEST(KdlReader, NodeModelKeepsNamesTypesArgumentsPropertiesAndChildren) {
    const std::string src = "(t)\"my node\" 1 key=\"a\" (u8)2 key=3 {\n    child; other\n}\nbare {}\nleaf\n";
    const Document doc = must_read(src);
    ASSERT_EQ(doc.nodes.size(), 3u);
    const Node& n = doc.nodes[0];
    EXPECT_EQ(n.name, "my node");
    EXPECT_EQ(n.type, "t");
    EXPECT_EQ(n.name_repr, "\"my node\"");
    ASSERT_EQ(n.argument_count(), 2u);
    EXPECT_EQ(n.argument(0)->as_i64(), 1);
    EXPECT_EQ(n.argument(1)->type, "u8");
    EXPECT_EQ(n.argument(2), nullptr);
    // Duplicate keys: the rightmost one wins for lookup, both stay in entries.
    ASSERT_NE(n.property("key"), nullptr);
    EXPECT_EQ(n.property("key")->as_i64(), 3);
    EXPECT_EQ(n.entries.size(), 4u);
    ASSERT_EQ(n.properties().size(), 1u);
    ASSERT_TRUE(n.children.has_value());
    ASSERT_EQ(n.children->size(), 2u);
    EXPECT_NE(n.child("other"), nullptr);
    EXPECT_EQ(n.child("missing"), nullptr);
    // An empty block is not the same as no block.
    EXPECT_TRUE(doc.nodes[1].children.has_value());
    EXPECT_TRUE(doc.nodes[1].children->empty());
    EXPECT_FALSE(doc.nodes[2].children.has_value());
}

TEST(KdlReader, SpansAndSourceFormsPointIntoTheText) {
    const std::string src = "top {\n  pane size=0x1_0 r#\"raw\"# (ty)\"s\\n\" {\n    x\n  }\n}\n";
    const Document doc = must_read(src);
    const Node& pane = doc.nodes[0].children->at(0);
    EXPECT_EQ(pane.name_span.slice(src), "pane");
    EXPECT_EQ(pane.span.slice(src), "pane size=0x1_0 r#\"raw\"# (ty)\"s\\n\" {\n    x\n  }");
    EXPECT_EQ(pane.children_text(src), "{\n    x\n  }");
    ASSERT_EQ(pane.entries.size(), 3u);
    const Entry& size = pane.entries[0];
    EXPECT_EQ(size.span.slice(src), "size=0x1_0");
    EXPECT_EQ(size.name_span.slice(src), "size");
    EXPECT_EQ(size.value.span.slice(src), "0x1_0");
    EXPECT_EQ(size.value.repr, "0x1_0");
    EXPECT_EQ(size.value.as_i64(), 16);
    EXPECT_EQ(pane.entries[1].value.repr, "r#\"raw\"#");
    EXPECT_EQ(*pane.entries[1].value.as_string(), "raw");
    EXPECT_EQ(pane.entries[2].value.repr, "(ty)\"s\\n\"");
    EXPECT_EQ(*pane.entries[2].value.as_string(), "s\n");
}

TEST(KdlReader, StringsEscapesAndWhitespace) {
    struct Case {
        const char* src;
        const char* value;
    };
    const Case cases[] = {
        {"n \"\\u{1F600}\"", "\xF0\x9F\x98\x80"},
        {"n \"a\\/b\\\\\\\"\"", "a/b\\\""},
        {"n \"line\nbreak\"", "line\nbreak"},
        {"n r##\"a\"#b\"##", "a\"#b"},
        {"\xEF\xBB\xBFn \"bom\"", "bom"},
        {"n\xE3\x80\x80\"ideographic space\"", "ideographic space"},
        {"n /* a /* nested */ comment */ \"x\"", "x"},
        {"n \\ // continued\n  \"y\"", "y"},
    };
    for (const auto& c : cases) {
        const Document doc = must_read(c.src);
        ASSERT_EQ(doc.nodes.size(), 1u) << c.src;
        ASSERT_NE(doc.nodes[0].argument(0), nullptr) << c.src;
        EXPECT_EQ(*doc.nodes[0].argument(0)->as_string(), c.value) << c.src;
    }
}

TEST(KdlReader, EveryNewlineKindEndsANode) {
    for (const char* nl : {"\n", "\r", "\r\n", "\xC2\x85", "\x0C", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        const Document doc = must_read(std::string("a") + nl + "b" + nl);
        EXPECT_EQ(doc.nodes.size(), 2u);
    }
}

TEST(KdlReader, ErrorsCarryKindSpanAndHelp) {
    struct Case {
        const char* src;
        ErrorKind kind;
        std::size_t offset;
        std::size_t length;
        bool help;
    };
    const Case cases[] = {
        {"node a", ErrorKind::MissingNodeTerminator, 5, 1, true},
        {"node \"a\"\"b\"", ErrorKind::MissingNodeTerminator, 8, 1, true},
        {"node 1=2", ErrorKind::MissingNodeTerminator, 5, 2, true},
        {"node {} 1", ErrorKind::MissingNodeTerminator, 8, 1, true},
        {"parent { argument=\"value\" }", ErrorKind::MissingNodeTerminator, 17, 1, true},
        {"node 1.0.0", ErrorKind::Syntax, 5, 5, false},
        {"node \"open", ErrorKind::Syntax, 5, 1, true},
        {"node r#\"open\"", ErrorKind::Syntax, 5, 3, true},
        {"node \"\\q\"", ErrorKind::Syntax, 6, 2, true},
        {"node \"\\u{110000}\"", ErrorKind::Syntax, 6, 10, false},
        {"node {\n  child\n", ErrorKind::Syntax, 5, 1, true},
        {"}", ErrorKind::Syntax, 0, 1, true},
        {"/* open", ErrorKind::Syntax, 0, 2, true},
        {"(t) node", ErrorKind::Syntax, 0, 3, true},
        {"node key= 1", ErrorKind::Syntax, 8, 1, true},
        {"123 a", ErrorKind::Syntax, 0, 3, true},
        {"node \xFF", ErrorKind::InvalidUtf8, 5, 1, false},
        {"node \xED\xA0\x80", ErrorKind::InvalidUtf8, 5, 1, false},
    };
    for (const auto& c : cases) {
        const auto r = read(c.src);
        ASSERT_FALSE(r.ok()) << c.src;
        const ReadError& e = r.error();
        EXPECT_EQ(e.kind, c.kind) << c.src << ": " << e.message;
        EXPECT_EQ(e.span.offset, c.offset) << c.src << ": " << e.message;
        EXPECT_EQ(e.span.length, c.length) << c.src << ": " << e.message;
        EXPECT_EQ(e.help.has_value(), c.help) << c.src << ": " << e.message;
        EXPECT_FALSE(e.message.empty());
    }
}

TEST(KdlReader, DescribeGivesLineAndColumn) {
    const std::string src = "a\nb \"\xC3\xA9\" c\n";
    const auto r = read(src);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().describe(src).substr(0, 4), "2:7:");
}

TEST(KdlReader, DeepNestingIsRefusedNotOverflowed) {
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "a{";
    const auto r = read(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::TooDeep);
    EXPECT_EQ(r.error().span.offset, 256u * 2 + 1);

    ReadOptions shallow;
    shallow.max_depth = 2;
    EXPECT_TRUE(read("a { b { c } }", shallow).ok());
    EXPECT_FALSE(read("a { b { c { d } } }", shallow).ok());
}

TEST(KdlReader, LargeFlatInputsRead) {
    // Shapes that a naive reader handles in quadratic time or recursion.
    std::string many_props = "n";
    for (int i = 0; i < 50000; ++i) many_props += " k=" + std::to_string(i);
    const Document doc = must_read(many_props);
    EXPECT_EQ(doc.nodes[0].property("k")->as_i64(), 49999);
    EXPECT_EQ(doc.nodes[0].properties().size(), 1u);

    const std::string comments = "/*" + std::string(100000, '*') + "*/ n";
    EXPECT_TRUE(read(comments).ok());
    std::string hashes = "n r" + std::string(50000, '#') + "\"" + std::string(50000, '"') + "\"" +
                         std::string(50000, '#');
    EXPECT_TRUE(read(hashes).ok());
    std::string slashdashes;
    for (int i = 0; i < 50000; ++i) slashdashes += "/-a\n";
    slashdashes += "b";
    EXPECT_EQ(must_read(slashdashes).nodes.size(), 1u);
}

}  // namespace
}  // namespace hy::kdl
