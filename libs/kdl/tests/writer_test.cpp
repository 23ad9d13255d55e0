#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kdl/reader.hpp"
#include "kdl/writer.hpp"

namespace hy::kdl {
namespace {

namespace fs = std::filesystem;

TEST(KdlWriter, CanonicalFormOfADocumentMadeInCode) {
    Document doc;
    Node plugins("plugins");
    plugins.children.emplace();  // an empty block stays a block
    doc.nodes.push_back(plugins);
    Node alias("file:/tmp/my plugin");
    alias.set_property("location", Value::string("a\"b\\c\n\t/"));
    alias.add_argument(Value::integer(-3));
    alias.add_argument(Value::floating(0.5));
    alias.add_argument(Value::boolean(true));
    alias.add_argument(Value::null());
    Value typed = Value::integer(7);
    typed.type = "u8";
    alias.add_argument(typed);
    Node inner("inner");
    inner.add_child(Node("leaf"));
    alias.add_child(inner);
    Node parent("parent");
    parent.add_child(alias);
    doc.nodes.push_back(parent);
    EXPECT_EQ(write(doc),
              "plugins {\n}\n"
              "parent {\n"
              "    \"file:/tmp/my plugin\" -3 0.5 true null (u8)7 location=\"a\\\"b\\\\c\\n\\t/\" {\n"
              "        inner {\n"
              "            leaf\n"
              "        }\n"
              "    }\n"
              "}\n");
}

TEST(KdlWriter, PropertiesPrintOnceAfterArgumentsInKeptOrSortedOrder) {
    const auto r = read("n b=1 2 a=3 b=4 c=5");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(write(r.value()), "n 2 a=3 b=4 c=5\n");
    const auto r2 = read("n z=1 a=2");
    WriteOptions sorted;
    sorted.sort_properties = true;
    EXPECT_EQ(write(r2.value()), "n z=1 a=2\n");
    EXPECT_EQ(write(r2.value(), sorted), "n a=2 z=1\n");
}

TEST(KdlWriter, IdentifiersAreBareOnlyWhenTheyReadBackAsThemselves) {
    struct Case {
        const char* name;
        bool bare;
    };
    const Case cases[] = {
        {"node", true},   {"foo123~!@#$%^&*.:'|/?+", true}, {"-", true},     {"-a", true},
        {"", false},      {"true", false},  {"null", false},  {"1a", false},    {"-1", false},
        {"a b", false},   {"a=b", false},   {"a{", false},    {"a//b", false},  {"a/*b", false},
        {"/-a", false},   {"r\"x", false},  {"r#x", false},   {"a\xC2\x85", false}, {"\xE2\x80\x83x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_bare_identifier(c.name), c.bare) << c.name;
        // Whatever the form, the name reads back unchanged.
        const std::string text = write_identifier(c.name) + " 1\n";
        const auto r = read(text);
        ASSERT_TRUE(r.ok()) << text;
        EXPECT_EQ(r.value().nodes[0].name, c.name);
    }
}

TEST(KdlWriter, ControlCharactersAreEscaped) {
    EXPECT_EQ(quote(std::string("a\x01\x7F" "b", 4)), "\"a\\u{1}\\u{7f}b\"");
    EXPECT_EQ(quote("a/b", true), "\"a\\/b\"");
    const auto r = read(write_value(Value::string(std::string("\x01\x1f\b\f", 4))) == "\"\\u{1}\\u{1f}\\b\\f\""
                            ? "n \"\\u{1}\""
                            : "bad");
    EXPECT_TRUE(r.ok());
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every document the reader accepts prints back byte for byte when its
// format is kept, and its canonical print is stable.
TEST(KdlWriter, KeptFormatRoundTripsEverySuiteInput) {
    const fs::path inputs = fs::path(HY_TESTDATA_DIR) / "kdl-1.0.0" / "test_cases" / "input";
    ASSERT_TRUE(fs::is_directory(inputs)) << inputs;
    ReadOptions keep;
    keep.keep_format = true;
    int accepted = 0;
    for (const auto& e : fs::directory_iterator(inputs)) {
        const std::string text = slurp(e.path());
        const auto r = read(text, keep);
        if (!r.ok()) continue;
        ++accepted;
        EXPECT_EQ(write(r.value()), text) << e.path();
        const std::string canonical = write(r.value(), WriteOptions{.keep_format = false});
        const auto again = read(canonical);
        ASSERT_TRUE(again.ok()) << canonical;
        EXPECT_EQ(write(again.value()), canonical) << e.path();
    }
    EXPECT_GT(accepted, 0);
}

TEST(KdlWriter, EditedDocumentKeepsUntouchedNodesByteForByte) {
    const std::string src =
        "// settings\n"
        "theme \"dark\"   // my favourite\n"
        "\n"
        "keybinds clear-defaults=true {\n"
        "    /* normal mode */ normal {\n"
        "        bind \"Ctrl a\" { Quit; }\n"
        "    }\n"
        "    locked { }\n"
        "}\n"
        "/-disabled 1\n"
        "layout \\\n    \"compact\"; mouse_mode false\n"
        "// trailing comment\n";
    ReadOptions keep;
    keep.keep_format = true;
    auto r = read(src, keep);
    ASSERT_TRUE(r.ok());
    Document& doc = r.value();

    // Untouched: byte for byte.
    EXPECT_EQ(write(doc), src);

    // Edit an argument: only that head is re-printed.
    doc.node("theme")->entries[0].value = Value::string("light");
    // Add a child into a kept block, and a node at the end.
    doc.node("keybinds")->child("locked")->add_child(Node("unbind"));
    Node added("copy_on_select");
    added.add_argument(Value::boolean(false));
    NodeFormat comment;
    comment.leading = "\n// added by the settings screen\n";
    added.format = comment;
    doc.nodes.push_back(added);
    // Remove a node.
    std::erase_if(doc.nodes, [](const Node& n) { return n.name == "mouse_mode"; });

    EXPECT_EQ(write(doc),
              "// settings\n"
              "theme \"light\"   // my favourite\n"
              "\n"
              "keybinds clear-defaults=true {\n"
              "    /* normal mode */ normal {\n"
              "        bind \"Ctrl a\" { Quit; }\n"
              "    }\n"
              "    locked {\n"
              "        unbind\n"
              "    }\n"
              "}\n"
              "/-disabled 1\n"
              "layout \\\n    \"compact\";\n"
              "\n"
              "// added by the settings screen\n"
              "copy_on_select false\n"
              "// trailing comment\n");
}

TEST(KdlWriter, KeptChildrenBlockGainsAndLosesChildren) {
    ReadOptions keep;
    keep.keep_format = true;
    auto r = read("a {\n    b\n    c\n}\nd\n", keep);
    ASSERT_TRUE(r.ok());
    Node& a = r.value().nodes[0];
    a.children->erase(a.children->begin());
    a.add_child(Node("e"));
    r.value().nodes[1].add_child(Node("f"));
    EXPECT_EQ(write(r.value()), "a {\n    c\n    e\n}\nd {\n    f\n}\n");

    // New nodes before, between and after kept ones take lines of their own.
    auto nested = read("x {\n    y {\n        p; q\n    }\n}", keep);
    ASSERT_TRUE(nested.ok());
    auto& y = nested.value().nodes[0].children->at(0);
    y.children->insert(y.children->begin() + 1, Node("mid"));
    y.children->insert(y.children->begin(), Node("first"));
    nested.value().nodes.insert(nested.value().nodes.begin(), Node("top"));
    nested.value().nodes.push_back(Node("last"));
    EXPECT_EQ(write(nested.value()),
              "top\nx {\n    y {\n        first\n        p;\n        mid\n        q\n    }\n}\nlast\n");
}

}  // namespace
}  // namespace hy::kdl
