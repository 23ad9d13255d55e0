// Key bindings per input mode: the `keybinds` block reader, the grouped
// writer, lookups, copies and the debugging text.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/input_mode.hpp"
#include "data/keys.hpp"
#include "input/action.hpp"
#include "input/config_error.hpp"
#include "input/options.hpp"
#include "kdl/document.hpp"

namespace korrin {

struct InputModeHash {
    std::size_t operator()(InputMode m) const { return static_cast<std::size_t>(m); }
};

class Keybinds {
public:
    using KeyMap = std::unordered_map<KeyWithModifier, std::vector<Action>>;
    using Map = std::unordered_map<InputMode, KeyMap, InputModeHash>;
    using ModeList = std::vector<std::pair<InputMode, std::vector<std::pair<KeyWithModifier, std::vector<Action>>>>>;
    using OrderedKeys = std::map<KeyWithModifier, std::vector<Action>>;
    using Ordered = std::map<InputMode, OrderedKeys>;

    Map binds;

    friend bool operator==(const Keybinds& a, const Keybinds& b) { return a.normalised() == b.normalised(); }

    KeyMap& get_input_mode_mut(InputMode mode) { return binds[mode]; }

    // Nothing when the mode or the key is not bound; an empty list when the
    // key is bound to no action.
    const std::vector<Action>* get_actions_for_key_in_mode(InputMode mode, const KeyWithModifier& key) const;

    // A copy of every mode's bindings, in no defined order.
    ModeList to_keybinds_vec() const;

    // Modes in mode order, keys in key order; modes without bindings left out.
    Ordered normalised() const;

    // Reads a `keybinds` node over `base`; every action node goes through
    // the key-binding action reader with the document's options.
    static ConfigResult<Keybinds> from_kdl(const hy::kdl::Node& node, Keybinds base, const Options& options);

    // The "keybinds" node; bindings shared by several modes are written once.
    hy::kdl::Node to_kdl() const;

    // The "bind" nodes of one group of bindings, in key order.
    static std::vector<hy::kdl::Node> serialize_mode_keybinds(const OrderedKeys& group);

    // Multi-line debugging text of the bindings in mode and key order.
    std::string debug() const;
};

}  // namespace korrin
