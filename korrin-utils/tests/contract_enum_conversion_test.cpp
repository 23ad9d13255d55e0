// The enumeration readers: every accepted number, and the refusal text with
// the number as it arrived for everything else.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "contract/action_enum_conversion.hpp"
#include "contract/enum_conversion.hpp"
#include "contract/number_conversion.hpp"

namespace korrin::contract {
namespace {

// Reads `n` and gives the position of the domain value, or the error text.
template <class E>
std::string read_as_text(Result<E> got) {
    if (!got) return got.error().display();
    return std::to_string(static_cast<int>(*got));
}

struct Table {
    const char* name;
    std::function<std::string(std::int32_t)> read;
    std::int32_t count;
    const char* prefix;
};

TEST(ContractEnumConversion, EveryTableAcceptsOnlyItsNumbers) {
    const std::vector<Table> tables = {
        {"Resize", [](std::int32_t n) { return read_as_text(proto_i32_to_resize(n)); }, 2, "Invalid ResizeType: "},
        {"MouseEventType", [](std::int32_t n) { return read_as_text(proto_i32_to_mouse_event_type(n)); }, 3,
         "Invalid MouseEventType: "},
        {"OnForceClose", [](std::int32_t n) { return read_as_text(proto_i32_to_on_force_close(n)); }, 2,
         "Invalid OnForceClose value: "},
        {"Clipboard", [](std::int32_t n) { return read_as_text(proto_i32_to_clipboard(n)); }, 2,
         "Invalid Clipboard value: "},
        {"WebSharing", [](std::int32_t n) { return read_as_text(proto_i32_to_web_sharing(n)); }, 3,
         "Invalid WebSharing value: "},
        {"SearchDirection", [](std::int32_t n) { return read_as_text(proto_i32_to_search_direction(n)); }, 2,
         "Invalid SearchDirection: "},
        {"SearchOption", [](std::int32_t n) { return read_as_text(proto_i32_to_search_option(n)); }, 3,
         "Invalid SearchOption: "},
        {"UnblockCondition", [](std::int32_t n) { return read_as_text(proto_i32_to_unblock_condition(n)); }, 3,
         "Invalid UnblockCondition: "},
    };
    for (const auto& t : tables) {
        for (std::int32_t n = 1; n <= t.count; ++n) EXPECT_EQ(t.read(n), std::to_string(n - 1)) << t.name;
        for (const std::int32_t bad : {0, -1, t.count + 1, 2147483647}) {
            EXPECT_EQ(t.read(bad), t.prefix + std::to_string(bad)) << t.name;
        }
    }
}

TEST(ContractEnumConversion, SearchDirectionOneIsDownTowardsNewerOutput) {
    EXPECT_EQ(*proto_i32_to_search_direction(1), SearchDirection::Down);
    EXPECT_EQ(*proto_i32_to_search_direction(2), SearchDirection::Up);
    EXPECT_EQ(*proto_i32_to_unblock_condition(3), UnblockCondition::OnAnyExit);
    EXPECT_EQ(*proto_i32_to_mouse_event_type(3), MouseEventType::Motion);
}

TEST(ContractNumberConversion, ClientIdsAndPortsBeyondSixteenBitsAreRefused) {
    EXPECT_EQ(*client_id_from_proto_u32(0), 0);
    EXPECT_EQ(*client_id_from_proto_u32(65535), 65535);
    for (const std::uint32_t bad : {65536u, 65537u, 4294967295u}) {
        auto got = client_id_from_proto_u32(bad);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().display(), "Invalid client id: " + std::to_string(bad));
    }
    EXPECT_EQ(*port_from_proto(8082), 8082);
    EXPECT_EQ(port_from_proto(70000).error().display(), "Invalid port number: 70000");
}

}  // namespace
}  // namespace korrin::contract

#include "contract/key_conversion.hpp"

namespace korrin::contract {
namespace {

// Each domain value against the number the wire gives it. A round trip alone
// would pass a mapping that is swapped both ways.
template <class E>
void expect_wire_numbers(const char* name, Result<E> (*read)(std::int32_t),
                         std::initializer_list<std::pair<E, std::int32_t>> table) {
    for (const auto& [value, number] : table) {
        EXPECT_EQ(enum_to_proto_i32(value), number) << name << " " << number;
        auto back = read(number);
        ASSERT_TRUE(back.ok()) << name << " " << number;
        EXPECT_EQ(*back, value) << name << " " << number;
    }
}

TEST(ContractEnumConversion, DomainValuesTakeTheWireNumbers) {
    using M = InputMode;
    expect_wire_numbers<InputMode>("InputMode", proto_i32_to_input_mode,
                                   {{M::Normal, 1}, {M::Locked, 2}, {M::Resize, 3}, {M::Pane, 4}, {M::Tab, 5},
                                    {M::Scroll, 6}, {M::EnterSearch, 7}, {M::Search, 8}, {M::RenameTab, 9},
                                    {M::RenamePane, 10}, {M::Session, 11}, {M::Move, 12}, {M::Prompt, 13},
                                    {M::Tmux, 14}});
    expect_wire_numbers<Resize>("ResizeType", proto_i32_to_resize, {{Resize::Increase, 1}, {Resize::Decrease, 2}});
    expect_wire_numbers<Direction>("Direction", proto_i32_to_direction,
                                   {{Direction::Left, 1}, {Direction::Right, 2}, {Direction::Up, 3},
                                    {Direction::Down, 4}});
    expect_wire_numbers<SearchDirection>("SearchDirection", proto_i32_to_search_direction,
                                         {{SearchDirection::Down, 1}, {SearchDirection::Up, 2}});
    expect_wire_numbers<SearchOption>("SearchOption", proto_i32_to_search_option,
                                      {{SearchOption::CaseSensitivity, 1}, {SearchOption::WholeWord, 2},
                                       {SearchOption::Wrap, 3}});
    expect_wire_numbers<UnblockCondition>("UnblockCondition", proto_i32_to_unblock_condition,
                                          {{UnblockCondition::OnExitSuccess, 1},
                                           {UnblockCondition::OnExitFailure, 2},
                                           {UnblockCondition::OnAnyExit, 3}});
    expect_wire_numbers<MouseEventType>("MouseEventType", proto_i32_to_mouse_event_type,
                                        {{MouseEventType::Press, 1}, {MouseEventType::Release, 2},
                                         {MouseEventType::Motion, 3}});
}

}  // namespace
}  // namespace korrin::contract
