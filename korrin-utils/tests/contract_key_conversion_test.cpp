// Keys, modifiers, byte lists and enumerations between wire numbers and the
// domain, with the refusal texts peers depend on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "contract/key_conversion.hpp"

namespace korrin::contract {
namespace {

wire::KeyWithModifier wire_key(std::int32_t bare, std::vector<std::int32_t> mods = {},
                               std::optional<std::string> ch = std::nullopt) {
    wire::KeyWithModifier k;
    k.set_bare_key(bare);
    for (auto m : mods) k.add_key_modifiers(m);
    if (ch) k.set_character(*ch);
    return k;
}

TEST(ContractKeyConversion, WireKeysBecomeDomainKeys) {
    struct Case {
        wire::KeyWithModifier in;
        KeyWithModifier expected;
    };
    const std::vector<Case> cases = {
        {wire_key(24, {}, "ab"), KeyWithModifier(BareKey::character(U'a'))},
        {wire_key(24, {}, "\xc3\xa9"), KeyWithModifier(BareKey::character(U'\u00e9'))},
        {wire_key(7, {}, "x"), KeyWithModifier(BareKey::of(BareKey::Kind::Home))},
        {wire_key(1), KeyWithModifier(BareKey::of(BareKey::Kind::PageDown))},
        {wire_key(11), KeyWithModifier(BareKey::of(BareKey::Kind::Insert))},
        {wire_key(12), KeyWithModifier(BareKey::function(1))},
        {wire_key(23), KeyWithModifier(BareKey::function(12))},
        {wire_key(25), KeyWithModifier(BareKey::of(BareKey::Kind::Tab))},
        {wire_key(33), KeyWithModifier(BareKey::of(BareKey::Kind::Menu))},
        {wire_key(26, {2, 1, 2}),
         KeyWithModifier(BareKey::of(BareKey::Kind::Esc), {KeyModifier::Ctrl, KeyModifier::Alt})},
    };
    for (const auto& c : cases) {
        auto got = key_from_proto(c.in);
        ASSERT_TRUE(got.ok()) << c.in.ShortDebugString() << ": " << got.error().display();
        EXPECT_EQ(*got, c.expected) << c.in.ShortDebugString();
    }
}

TEST(ContractKeyConversion, BadWireKeysAreRefusedWithTheirText) {
    struct Case {
        wire::KeyWithModifier in;
        const char* text;
    };
    const std::vector<Case> cases = {
        {wire_key(24), "Character key missing character data"},
        {wire_key(24, {}, ""), "Empty character string"},
        {wire_key(0), "Unspecified bare key"},
        {wire_key(34, {9}), "Invalid BareKey value: 34"},
        {wire_key(-3), "Invalid BareKey value: -3"},
        {wire_key(1, {1, 0}), "Unspecified key modifier"},
        {wire_key(1, {5}), "Invalid KeyModifier value: 5"},
        {wire_key(1, {-1}), "Invalid KeyModifier value: -1"},
    };
    for (const auto& c : cases) {
        auto got = key_from_proto(c.in);
        ASSERT_FALSE(got.ok()) << c.text;
        EXPECT_EQ(got.error().display(), c.text);
    }
}

TEST(ContractKeyConversion, DomainKeysRoundTripAndUncarriableKeysAreDropped) {
    const std::vector<KeyWithModifier> keys = {
        KeyWithModifier(BareKey::character(U'\U0001F600'), {KeyModifier::Super, KeyModifier::Ctrl}),
        KeyWithModifier(BareKey::function(1)),
        KeyWithModifier(BareKey::function(12), {KeyModifier::Shift}),
        KeyWithModifier(BareKey::of(BareKey::Kind::PageDown)),
        KeyWithModifier(BareKey::of(BareKey::Kind::Menu), {KeyModifier::Alt}),
    };
    for (const auto& key : keys) {
        auto out = key_to_proto(key);
        ASSERT_TRUE(out.has_value());
        auto back = key_from_proto(*out);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, key);
    }
    auto super_ctrl = key_to_proto(keys.front());
    ASSERT_EQ(super_ctrl->key_modifiers_size(), 2);
    EXPECT_EQ(super_ctrl->key_modifiers(0), 1);
    EXPECT_EQ(super_ctrl->key_modifiers(1), 4);
    EXPECT_EQ(key_to_proto(keys[1])->bare_key(), 12);
    EXPECT_EQ(key_to_proto(keys[2])->bare_key(), 23);
    EXPECT_FALSE(key_to_proto(keys[1]).value().has_character());

    // A key the wire cannot carry is never turned into the refused key 0.
    EXPECT_FALSE(key_to_proto(KeyWithModifier(BareKey::function(13))).has_value());
    EXPECT_FALSE(key_to_proto(KeyWithModifier(BareKey::function(0))).has_value());
}

TEST(ContractKeyConversion, ByteListsRefuseNumbersBeyondAByte) {
    google::protobuf::RepeatedField<std::uint32_t> list;
    bytes_to_proto_u32(std::string("\x00\xff", 2), list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.Get(1), 255u);
    auto back = bytes_from_proto_u32(list);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, std::string("\x00\xff", 2));

    list.Add(256);
    auto refused = bytes_from_proto_u32(list);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().display(), "Invalid byte value: 256");
}

TEST(ContractKeyConversion, EnumerationsAcceptOnlyTheirNumbers) {
    EXPECT_EQ(*proto_i32_to_input_mode(14), InputMode::Tmux);
    EXPECT_EQ(*proto_i32_to_input_mode(1), InputMode::Normal);
    EXPECT_EQ(enum_to_proto_i32(InputMode::Tmux), 14);
    EXPECT_EQ(proto_i32_to_input_mode(15).error().display(), "Invalid InputMode value: 15");
    EXPECT_EQ(proto_i32_to_input_mode(-1).error().display(), "Invalid InputMode value: -1");
    EXPECT_EQ(*proto_i32_to_direction(4), Direction::Down);
    EXPECT_EQ(proto_i32_to_direction(0).error().display(), "Invalid Direction: 0");
    EXPECT_EQ(*proto_i32_to_host_theme(1), HostTerminalThemeMode::Light);
    EXPECT_EQ(proto_i32_to_host_theme(2).error().display(), "Unknown HostTerminalThemeIndication: 2");
}

}  // namespace
}  // namespace korrin::contract
