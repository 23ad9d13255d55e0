#include "data/keys.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace korrin {
namespace {

using K = BareKey::Kind;
using M = KeyModifier;

KeyWithModifier key(const char* text) {
    auto k = KeyWithModifier::from_str(text);
    EXPECT_TRUE(k.ok()) << text;
    return k.ok() ? *k : KeyWithModifier{};
}

TEST(KeyWithModifier, ReadsTextForms) {
    struct Case {
        const char* text;
        BareKey bare;
        KeyModifiers mods;
    };
    const Case cases[] = {
        {"a", BareKey::character(U'a'), {}},
        {"  Ctrl   a  ", BareKey::character(U'a'), {M::Ctrl}},
        {"Ctrl Ctrl a", BareKey::character(U'a'), {M::Ctrl}},
        {"ALT SHIFT F5", BareKey::function(5), {M::Alt, M::Shift}},
        {"Super Shift .", BareKey::character(U'.'), {M::Shift, M::Super}},
        {"BackTab", BareKey::of(K::Tab), {M::Shift}},
        {"BACKTAB", BareKey::of(K::Tab), {M::Shift}},
        {"PageUp", BareKey::of(K::PageUp), {}},
        {"pageup", BareKey::of(K::PageUp), {}},
        {"F12", BareKey::function(12), {}},
        {"Space", BareKey::character(U' '), {}},
        {"é", BareKey::character(U'é'), {}},
        {"A", BareKey::character(U'A'), {}},
    };
    for (const auto& c : cases) {
        auto k = key(c.text);
        EXPECT_TRUE(k.bare_key == c.bare && k.key_modifiers == c.mods) << c.text;
    }
}

TEST(KeyWithModifier, RejectsWithTheThreeMessages) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "empty key"},          {"   ", "empty key"},           {" BackTab", "unsupported key"},
        {"Shift BackTab", "unsupported key"}, {"F13", "unsupported key"}, {"F0", "unsupported key"},
        {"ab", "unsupported key"},  {"Meta a", "unsupported modifier"}, {"Meta ab", "unsupported key"},
        {"foo bar", "unsupported key"},
    };
    for (const auto& c : cases) {
        auto k = KeyWithModifier::from_str(c.text);
        ASSERT_FALSE(k.ok()) << c.text;
        EXPECT_EQ(k.error(), c.error) << c.text;
    }
}

TEST(KeyWithModifier, WritesKdlTextAndReadsItBack) {
    EXPECT_EQ(KeyWithModifier(BareKey::of(K::Delete)).to_kdl(), "delete");
    EXPECT_EQ(KeyWithModifier(BareKey::of(K::PageDown)).to_kdl(), "PageDown");
    EXPECT_EQ(KeyWithModifier(BareKey::character(U' ')).to_kdl(), "space");
    EXPECT_EQ(KeyWithModifier(BareKey::of(K::Left), {M::Super, M::Ctrl}).to_kdl(), "Ctrl Super left");
    EXPECT_EQ(KeyWithModifier(BareKey::character(U'a'), {M::Alt, M::Ctrl}).to_kdl(), "Ctrl Alt a");
    for (const char* text : {"Ctrl Alt Shift Super F7", "Alt é", "Shift tab", "PageDown", "Ctrl space", "menu"}) {
        auto k = key(text);
        EXPECT_EQ(key(k.to_kdl().c_str()), k) << text;
    }
}

TEST(KeyWithModifier, CapitalsFoldIntoShiftForEqualityAndHash) {
    EXPECT_EQ(key("A"), key("Shift a"));
    EXPECT_EQ(key("A"), key("Shift A"));
    EXPECT_NE(key("a"), key("A"));
    EXPECT_NE(key("Ä"), key("Shift ä"));
    std::unordered_set<KeyWithModifier> set{key("Shift a")};
    EXPECT_TRUE(set.contains(key("A")));
}

TEST(KeyWithModifier, OrdersByKindNumberCodePointThenModifiers) {
    EXPECT_LT(key("PageDown"), key("PageUp"));
    EXPECT_LT(key("PageDown"), key("menu"));
    EXPECT_LT(key("F2"), key("F10"));
    EXPECT_LT(key("a"), key("Ctrl a"));
    EXPECT_LT(key("Ctrl Super a"), key("Alt a"));
    EXPECT_LT(key("Ctrl a"), key("Ctrl Alt a"));
    EXPECT_LT(key("A"), key("Shift a"));
}

TEST(KeyModifiers, FromTerminalParameter) {
    struct Case {
        const char* bytes;
        KeyModifiers mods;
    };
    const Case cases[] = {
        {"", {}}, {"1", {}}, {"2", {M::Shift}}, {"5", {M::Ctrl}}, {"+3", {M::Alt}},
        {"16", {M::Ctrl, M::Alt, M::Shift, M::Super}}, {"17", {}}, {"256", {}}, {"-1", {}}, {"x", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyModifiers::from_bytes(c.bytes), c.mods) << c.bytes;
}

TEST(KeyWithModifier, LetterEndedSequences) {
    auto up = KeyWithModifier::from_bytes_with_no_ending_byte("A", "5");
    ASSERT_TRUE(up);
    EXPECT_TRUE(up->bare_key == BareKey::of(K::Up) && up->key_modifiers == KeyModifiers{M::Ctrl});
    auto f1 = KeyWithModifier::from_bytes_with_no_ending_byte("1P", "");
    ASSERT_TRUE(f1);
    EXPECT_TRUE(f1->bare_key == BareKey::function(1) && f1->key_modifiers.empty());
    EXPECT_FALSE(KeyWithModifier::from_bytes_with_no_ending_byte("R", "5"));
    EXPECT_FALSE(KeyWithModifier::from_bytes_with_no_ending_byte("1R", "5"));
    EXPECT_FALSE(KeyWithModifier::from_bytes_with_no_ending_byte("\xff", "5"));
}

TEST(KeyWithModifier, TerminalInputModifierBits) {
    EXPECT_EQ(key("Ctrl Shift a").to_term_input_modifiers(), 0x0A);
    EXPECT_EQ(key("Super a").to_term_input_modifiers(), 0x10);
    EXPECT_EQ(key("a").with_ctrl_modifier(), key("Ctrl a"));
}

}  // namespace
}  // namespace korrin
