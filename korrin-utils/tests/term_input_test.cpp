// The terminal input parser: bytes from a terminal into keys, mouse
// reports, pastes and host replies; unfinished input waits, nothing stops it.
#include <gtest/gtest.h>

#include "term_input.hpp"

namespace {

using namespace korrin::term_input;
namespace M = Modifiers;

std::vector<InputEvent> parse_all(std::string_view bytes, bool maybe_more = false) {
    InputParser parser;
    std::vector<InputEvent> events;
    parser.parse(bytes, [&](InputEvent e) { events.push_back(std::move(e)); }, maybe_more);
    return events;
}

KeyEvent k(KeyCode code, std::uint16_t mods = M::NONE) { return KeyEvent{code, mods}; }
KeyCode ch(char32_t c) { return KeyCode::character(c); }
KeyCode of(KeyKind kind) { return KeyCode::of(kind); }

TEST(TermInput, KeysFromTheirSequences) {
    struct Case {
        const char* name;
        std::string bytes;
        KeyEvent key;
    };
    const std::vector<Case> cases = {
        {"letter", "a", k(ch('a'))},
        {"ctrl a", "\x01", k(ch('a'), M::CTRL)},
        {"backspace 08", "\x08", k(of(KeyKind::Backspace))},
        {"backspace 7f", "\x7f", k(of(KeyKind::Backspace))},
        {"cr", "\r", k(of(KeyKind::Enter))},
        {"lf", "\n", k(of(KeyKind::Enter))},
        {"tab", "\t", k(of(KeyKind::Tab))},
        {"shift tab", "\x1b[Z", k(of(KeyKind::Tab), M::SHIFT)},
        {"up", "\x1b[A", k(of(KeyKind::UpArrow))},
        {"ctrl right", "\x1b[1;5C", k(of(KeyKind::RightArrow), M::CTRL)},
        {"meta folds into alt", "\x1b[1;9D", k(of(KeyKind::LeftArrow), M::ALT)},
        {"application up", "\x1bOA", k(of(KeyKind::ApplicationUpArrow))},
        {"f1", "\x1bOP", k(KeyCode::function(1))},
        {"f5", "\x1b[15~", k(KeyCode::function(5))},
        {"f12 shift", "\x1b[24;2~", k(KeyCode::function(12), M::SHIFT)},
        {"delete", "\x1b[3~", k(of(KeyKind::Delete))},
        {"csi u", "\x1b[97;5u", k(ch('a'), M::CTRL)},
        {"alt capital", "\x1b" "A", k(ch('A'), M::ALT)},
        {"alt lower", "\x1b" "a", k(ch('a'), M::ALT)},
        {"lone escape without more", "\x1b", k(of(KeyKind::Escape))},
        {"utf-8", "\xC3\xA9", k(ch(U'\u00e9'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto events = parse_all(c.bytes);
        ASSERT_EQ(events.size(), 1u);
        ASSERT_TRUE(std::holds_alternative<KeyEvent>(events[0]));
        EXPECT_EQ(std::get<KeyEvent>(events[0]), c.key);
    }
}

TEST(TermInput, UnfinishedInputWaitsForMore) {
    InputParser parser;
    std::vector<InputEvent> events;
    auto cb = [&](InputEvent e) { events.push_back(std::move(e)); };
    parser.parse("\x1b", cb, true);
    EXPECT_TRUE(events.empty()) << "a lone Escape may start a sequence";
    parser.parse("[", cb, true);
    parser.parse("B", cb, true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<KeyEvent>(events[0]), k(of(KeyKind::DownArrow)));
    parser.parse("\xE2\x82", cb, true);
    EXPECT_EQ(events.size(), 1u) << "half a character waits";
    parser.parse("\xAC", cb, true);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<KeyEvent>(events[1]), k(ch(U'\u20ac')));
    parser.parse("\x1b", cb, true);
    parser.parse("", cb, false);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(std::get<KeyEvent>(events[2]), k(of(KeyKind::Escape)));
}

TEST(TermInput, NeverStopsOnUndecodableBytes) {
    for (std::string bad : {"\xff", "\x80", "\xC0\x80", "\xED\xA0\x80", "\xF5"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        for (bool maybe_more : {true, false}) {
            auto events = parse_all(bad + "xy", maybe_more);
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(std::get<KeyEvent>(events[events.size() - 2]), k(ch('x')));
            EXPECT_EQ(std::get<KeyEvent>(events.back()), k(ch('y')));
        }
    }
    // Unknown but complete CSI sequences vanish instead of blocking.
    auto events = parse_all("\x1b[99;99Xz", true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<KeyEvent>(events[0]), k(ch('z')));
}

TEST(TermInput, PastesMouseReportsAndReplies) {
    auto paste = parse_all("\x1b[200~hi\nthere\x1b[201~q");
    ASSERT_EQ(paste.size(), 2u);
    EXPECT_EQ(std::get<PasteEvent>(paste[0]).text, "hi\nthere");
    EXPECT_EQ(std::get<KeyEvent>(paste[1]), k(ch('q')));

    // A paste spread over many reads is delivered once, whole.
    InputParser parser;
    std::vector<InputEvent> events;
    auto cb = [&](InputEvent e) { events.push_back(std::move(e)); };
    parser.parse("\x1b[200~part one ", cb, true);
    parser.parse("part two\x1b[20", cb, true);
    EXPECT_TRUE(events.empty());
    parser.parse("1~", cb, true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<PasteEvent>(events[0]).text, "part one part two");

    auto mouse = parse_all("\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<64;1;1M");
    ASSERT_EQ(mouse.size(), 3u);
    EXPECT_EQ(std::get<MouseEvent>(mouse[0]), (MouseEvent{10, 5, MouseButtons::LEFT, 0}));
    EXPECT_EQ(std::get<MouseEvent>(mouse[1]).mouse_buttons, MouseButtons::NONE);
    EXPECT_EQ(std::get<MouseEvent>(mouse[2]).mouse_buttons, MouseButtons::VERT_WHEEL | MouseButtons::WHEEL_POSITIVE);

    auto replies = parse_all("\x1b[?2026;2$y\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?997;1n");
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(std::get<DeviceControlReply>(replies[0]).params, "?2026;2");
    EXPECT_EQ(std::get<DeviceControlReply>(replies[0]).intermediates, "$");
    EXPECT_EQ(std::get<OscEvent>(replies[1]).payload, "11;rgb:0000/0000/0000");
    EXPECT_EQ(std::get<DeviceControlReply>(replies[2]).final_byte, 'n');

    // An Escape parked before a reply comes out as a plain Escape first.
    auto parked = parse_all("\x1b\x1b[?997;2n");
    ASSERT_EQ(parked.size(), 2u);
    EXPECT_EQ(std::get<KeyEvent>(parked[0]), k(of(KeyKind::Escape)));
}

TEST(TermInput, HostileInputCostsLittle) {
    // A long run of unfinished introducers and garbage is consumed without
    // growing without bound.
    std::string hostile;
    for (int i = 0; i < 2000; ++i) hostile += "\x1b[<\xff\x1b]";
    InputParser parser;
    std::size_t count = 0;
    parser.parse(hostile, [&](InputEvent) { ++count; }, false);
    EXPECT_EQ(parser.pending(), 0u);

    // An introducer that never ends is not waited for without bound, and
    // keys behind it still come through.
    InputParser live;
    std::size_t keys = 0;
    live.parse("\x1b]", [&](InputEvent) {}, true);
    for (int i = 0; i < 1000; ++i) {
        live.parse(std::string(1000, 'x'), [&](InputEvent e) { keys += std::holds_alternative<KeyEvent>(e); }, true);
    }
    EXPECT_LT(live.pending(), 8192u);
    EXPECT_GT(keys, 900000u);
}

TEST(TermInput, CastsToTheSharedKey) {
    using korrin::BareKey;
    using korrin::KeyModifier;
    using korrin::KeyModifiers;
    using korrin::KeyWithModifier;
    EXPECT_EQ(cast_term_input_key(k(of(KeyKind::Backspace)), "\x08"),
              KeyWithModifier(BareKey::character('h'), KeyModifiers{KeyModifier::Ctrl}));
    EXPECT_EQ(cast_term_input_key(k(of(KeyKind::Enter)), "\n", true),
              KeyWithModifier(BareKey::character('j'), KeyModifiers{KeyModifier::Ctrl}));
    EXPECT_EQ(cast_term_input_key(k(of(KeyKind::Enter)), "\n", false), KeyWithModifier(BareKey::of(BareKey::Kind::Enter)));
    EXPECT_EQ(cast_term_input_key(k(ch(0), M::ALT), std::string("\0", 1)),
              KeyWithModifier(BareKey::character(' '), KeyModifiers{KeyModifier::Ctrl}));
    EXPECT_EQ(cast_term_input_key(k(of(KeyKind::ApplicationLeftArrow), M::SHIFT), "\x1bOD"),
              KeyWithModifier(BareKey::of(BareKey::Kind::Left), KeyModifiers{KeyModifier::Shift}));
    auto keys = parse_keys("ab\x1b[A");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[2], KeyWithModifier(BareKey::of(BareKey::Kind::Up)));
}

}  // namespace
