#include "kitty_keyboard_parser.hpp"

#include <gtest/gtest.h>

namespace korrin::client {
namespace {

using K = BareKey::Kind;

struct Case {
    std::string input;
    std::optional<KeyWithModifier> key;  // the one key expected, or none
};

KeyWithModifier key(BareKey b, KeyModifiers m = {}) { return KeyWithModifier(b, m); }

TEST(KittyKeyboardParser, OneSequenceGivesOneKey) {
    const Case cases[] = {
        {"\x1b[97u", key(BareKey::character('a'))},
        {"\x1b[97;5u", key(BareKey::character('a'), {KeyModifier::Ctrl})},
        {"\x1b[97;2u", key(BareKey::character('a'), {KeyModifier::Shift})},
        {"\x1b[97;11u", key(BareKey::character('a'), {KeyModifier::Alt, KeyModifier::Super})},
        {"\x1b[1;5A", key(BareKey::of(K::Up), {KeyModifier::Ctrl})},
        {"\x1b[A", key(BareKey::of(K::Up))},
        {"\x1b[3~", key(BareKey::of(K::Delete))},
        {"\x1b[24~", key(BareKey::function(12))},
        {"\x1b[57414u", key(BareKey::of(K::Enter))},
        {"\x1b[57408u", key(BareKey::character('9'))},
        {"\x1b[57416u", key(BareKey::character(U'\xE048'))},
        {"\x1b[97;5:3u", key(BareKey::character('a'))},
        {"\x1b[1;5u", std::nullopt},
        {"\x1b[4~", std::nullopt},
        {"\x1b[1~", std::nullopt},
        {"\x1b[?1u", std::nullopt},
        {"\x1b[97:65u", std::nullopt},
        {"\x1b[55296u", std::nullopt},
        {"\x1b[4294967296u", std::nullopt},
        {"\x1b[R", std::nullopt},
    };
    for (const auto& c : cases) {
        KittyKeyboardParser p;
        auto r = p.feed(c.input);
        if (c.key) {
            ASSERT_EQ(r.keys.size(), 1u) << c.input.substr(1);
            EXPECT_EQ(r.keys[0].first, *c.key) << c.input.substr(1);
            EXPECT_EQ(r.keys[0].second, c.input);
            EXPECT_EQ(r.consumed, c.input.size());
            EXPECT_EQ(r.status, KittyFeedStatus::Complete);
        } else {
            EXPECT_TRUE(r.keys.empty()) << c.input.substr(1);
            EXPECT_EQ(r.status, KittyFeedStatus::NotKitty) << c.input.substr(1);
            EXPECT_EQ(p.state(), KittyParseState::Ground);
        }
    }
}

TEST(KittyKeyboardParser, SplitSequencesAndForeignBytes) {
    KittyKeyboardParser p;
    auto first = p.feed("\x1b[9");
    EXPECT_TRUE(first.keys.empty());
    EXPECT_EQ(first.consumed, 0u);
    EXPECT_EQ(first.status, KittyFeedStatus::Partial);
    auto second = p.feed("7u");
    ASSERT_EQ(second.keys.size(), 1u);
    EXPECT_EQ(second.keys[0].first, key(BareKey::character('a')));
    EXPECT_EQ(second.keys[0].second, "\x1b[97u");
    EXPECT_EQ(second.consumed, 2u);
    EXPECT_EQ(second.status, KittyFeedStatus::Complete);

    auto mixed = p.feed("\x1b[97ux");
    EXPECT_EQ(mixed.keys.size(), 1u);
    EXPECT_EQ(mixed.consumed, 5u);
    EXPECT_EQ(mixed.status, KittyFeedStatus::NotKitty);

    auto plain = p.feed("abc");
    EXPECT_TRUE(plain.keys.empty());
    EXPECT_EQ(plain.consumed, 0u);
    EXPECT_EQ(plain.status, KittyFeedStatus::NotKitty);

    auto empty = p.feed("");
    EXPECT_EQ(empty.status, KittyFeedStatus::Complete);
}

TEST(KittyKeyboardParser, HostileInputStaysCheap) {
    // A sequence that never ends is given up once it is longer than any key.
    KittyKeyboardParser p;
    std::string flood = "\x1b[" + std::string(64 * 1024, '5');
    auto r = p.feed(flood);
    EXPECT_EQ(r.status, KittyFeedStatus::NotKitty);
    EXPECT_EQ(p.state(), KittyParseState::Ground);
    auto next = p.feed("\x1b[97u");
    EXPECT_EQ(next.keys.size(), 1u) << "the parser works on afterwards";
}

}  // namespace
}  // namespace korrin::client
