// Keys reported by a terminal that speaks the kitty keyboard protocol: CSI
// sequences naming a key code and a modifier parameter. Incremental, one key
// per sequence with the exact bytes it came from; the first byte that does
// not fit hands the rest of the input back to the general parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/keys.hpp"

namespace korrin::client {

inline constexpr std::size_t MAX_SEQUENCE_BYTES = 256;

enum class KittyParseState : std::uint8_t { Ground, GotEscape, InKeyCode, InModifiers, GotU, GotTilde };
enum class KittyFeedStatus : std::uint8_t { Complete, Partial, NotKitty };

struct KittyFeedResult {
    std::vector<std::pair<KeyWithModifier, std::string>> keys;
    std::size_t consumed = 0;
    KittyFeedStatus status = KittyFeedStatus::Complete;
};

class KittyKeyboardParser {
public:
    KittyFeedResult feed(std::string_view input);
    KittyParseState state() const { return state_; }

private:
    void reset();

    std::string key_code_bytes_;
    std::string modifier_bytes_;
    std::string sequence_bytes_;
    KittyParseState state_ = KittyParseState::Ground;
};

// The key of a finished sequence ending in 'u' or '~'; nothing when the key
// text names none.
std::optional<BareKey> kitty_key_code(std::string_view key_text);
std::optional<BareKey> kitty_tilde_key(std::string_view key_text);

}  // namespace korrin::client
