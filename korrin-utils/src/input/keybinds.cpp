#include "input/keybinds.hpp"

#include <algorithm>
#include <array>

#include "input/debug_text.hpp"
#include "kdl/kdl_util.hpp"
#include "kdl/style_kdl.hpp"
#include "kdl/writer.hpp"

namespace korrin {

namespace {

using hy::kdl::Node;

ConfigResult<bool> clear_defaults(const Node& node) {
    const hy::kdl::Entry* e = node.property_entry("clear-defaults");
    if (e == nullptr) return false;
    auto b = e->value.as_bool();
    if (!b) {
        return Err(kdl_error_at("Argument must be true or false, found: " + hy::kdl::write_value(e->value), e->span));
    }
    return *b;
}

// Every argument must be a string before any of them is read as a key.
ConfigResult<std::vector<KeyWithModifier>> key_list(const Node& node) {
    std::vector<std::string> texts;
    for (const auto& e : node.entries) {
        const auto* s = e.value.as_string();
        if (s == nullptr) return Err(kdl_error_at("Not a string", e.span));
        texts.push_back(*s);
    }
    std::vector<KeyWithModifier> keys;
    for (const auto& t : texts) {
        auto k = KeyWithModifier::from_str(t);
        if (!k) return Err(kdl_error_at("Invalid key: '" + t + "'", node));
        keys.push_back(*k);
    }
    return keys;
}

ConfigResult<bool> bind_keys_in_block(const Node& block, Keybinds::KeyMap& keys, const Options& options) {
    if (!block.children) return Err(kdl_error_at("no keybinding block for mode", block));
    for (const auto& child : *block.children) {
        if (child.name != "bind") continue;
        auto bound = key_list(child);
        if (!bound) return Err(bound.error());
        if (!child.children) return Err(kdl_error_at("no actions found for key_block", child));
        std::vector<Action> actions;
        for (const auto& action_node : *child.children) {
            auto a = Action::try_from(action_node, options);
            if (!a) return Err(a.error());
            actions.push_back(std::move(*a));
        }
        for (const auto& k : *bound) keys.insert_or_assign(k, actions);
    }
    // Unbinds come after binds, so an unbind in the same block always wins.
    for (const auto& child : *block.children) {
        if (child.name != "unbind") continue;
        auto unbound = key_list(child);
        if (!unbound) return Err(unbound.error());
        for (const auto& k : *unbound) keys.erase(k);
    }
    for (const auto& child : *block.children) {
        if (child.name != "bind" && child.name != "unbind") {
            return Err(kdl_error_at("Unknown keybind instruction: '" + child.name + "'", child));
        }
    }
    return true;
}

bool is_shared_block(const std::string& name) {
    return name == "shared" || name == "shared_except" || name == "shared_among";
}

}  // namespace

const std::vector<Action>* Keybinds::get_actions_for_key_in_mode(InputMode mode, const KeyWithModifier& key) const {
    auto m = binds.find(mode);
    if (m == binds.end()) return nullptr;
    auto k = m->second.find(key);
    return k == m->second.end() ? nullptr : &k->second;
}

Keybinds::ModeList Keybinds::to_keybinds_vec() const {
    ModeList out;
    for (const auto& [mode, keys] : binds) {
        std::vector<std::pair<KeyWithModifier, std::vector<Action>>> list(keys.begin(), keys.end());
        out.emplace_back(mode, std::move(list));
    }
    return out;
}

Keybinds::Ordered Keybinds::normalised() const {
    Ordered out;
    for (const auto& [mode, keys] : binds) {
        if (keys.empty()) continue;
        out[mode] = OrderedKeys(keys.begin(), keys.end());
    }
    return out;
}

ConfigResult<Keybinds> Keybinds::from_kdl(const Node& node, Keybinds base, const Options& options) {
    Keybinds result = std::move(base);
    auto clear = clear_defaults(node);
    if (!clear) return Err(clear.error());
    if (*clear) result.binds.clear();
    if (!node.children) return Err(kdl_error_at("keybindings with no children", node));

    for (const auto& child : *node.children) {
        if (!is_shared_block(child.name)) continue;
        const bool among = child.name == "shared_among";
        std::vector<InputMode> listed;
        for (const auto& e : child.entries) {
            const auto* s = e.value.as_string();
            if (s == nullptr) return Err(kdl_error_at("Not a string", e.span));
            auto mode = input_mode_from_str(*s);
            if (!mode) {
                if (among) return Err(ConfigError(mode.error()));
                return Err(kdl_error_at("Invalid mode: '" + *s + "'", child.name_span));
            }
            listed.push_back(*mode);
        }
        for (auto mode : ALL_INPUT_MODES) {
            bool named = std::find(listed.begin(), listed.end(), mode) != listed.end();
            if (named != among) continue;
            auto ok = bind_keys_in_block(child, result.get_input_mode_mut(mode), options);
            if (!ok) return Err(ok.error());
        }
    }
    for (const auto& child : *node.children) {
        if (is_shared_block(child.name) || child.name == "unbind") continue;
        auto mode = input_mode_from_str(child.name);
        if (!mode) return Err(kdl_error_at("Invalid mode: '" + child.name + "'", child.name_span));
        KeyMap& keys = result.get_input_mode_mut(*mode);
        auto clear_mode = clear_defaults(child);
        if (!clear_mode) return Err(clear_mode.error());
        if (*clear_mode) keys.clear();
        auto ok = bind_keys_in_block(child, keys, options);
        if (!ok) return Err(ok.error());
    }
    if (const Node* unbind = kdlu::first_child(node, "unbind")) {
        auto keys = key_list(*unbind);
        if (!keys) return Err(keys.error());
        for (auto& [_, map] : result.binds) {
            for (const auto& k : *keys) map.erase(k);
        }
    }
    return result;
}

Node Keybinds::to_kdl() const {
    Node root = kdlu::block("keybinds");
    root.set_property("clear-defaults", hy::kdl::Value::boolean(true));
    // Each binding lands under the set of modes that bind its key to an
    // equal action list; std::vector's ordering is the member-by-member
    // comparison in mode order that keeps the written text stable.
    std::map<std::vector<InputMode>, OrderedKeys> groups;
    const Ordered sorted = normalised();
    for (const auto& [mode, keys] : sorted) {
        for (const auto& [key, actions] : keys) {
            std::vector<InputMode> set;
            for (const auto& [other, other_keys] : sorted) {
                auto it = other_keys.find(key);
                if (it != other_keys.end() && it->second == actions) set.push_back(other);
            }
            groups[set].emplace(key, actions);
        }
    }
    static constexpr std::array<InputMode, 9> FIXED = {InputMode::Normal, InputMode::Locked, InputMode::Pane,
                                                       InputMode::Tab,    InputMode::Resize, InputMode::Move,
                                                       InputMode::Scroll, InputMode::Search, InputMode::Session};
    for (auto mode : FIXED) {
        auto it = groups.find({mode});
        if (it == groups.end()) continue;
        Node n = kdlu::block(std::string(kdl_name(mode)));
        for (auto& b : serialize_mode_keybinds(it->second)) n.add_child(std::move(b));
        root.add_child(std::move(n));
        groups.erase(it);
    }
    for (const auto& [set, group] : groups) {
        Node n;
        if (set.size() == ALL_INPUT_MODES.size()) {
            n = kdlu::block("shared");
        } else if (set.size() == 1) {
            n = kdlu::block(std::string(kdl_name(set[0])));
        } else if (set.size() >= 7) {
            n = kdlu::block("shared_except");
            for (auto m : ALL_INPUT_MODES) {
                if (std::find(set.begin(), set.end(), m) == set.end()) {
                    n.add_argument(hy::kdl::Value::string(std::string(kdl_name(m))));
                }
            }
        } else {
            n = kdlu::block("shared_among");
            for (auto m : set) n.add_argument(hy::kdl::Value::string(std::string(kdl_name(m))));
        }
        for (auto& b : serialize_mode_keybinds(group)) n.add_child(std::move(b));
        root.add_child(std::move(n));
    }
    return root;
}

std::vector<Node> Keybinds::serialize_mode_keybinds(const OrderedKeys& group) {
    std::vector<Node> out;
    for (const auto& [key, actions] : group) {
        Node bind = kdlu::block("bind");
        bind.add_argument(hy::kdl::Value::string(key.to_kdl()));
        for (const auto& a : actions) {
            if (auto n = a.to_kdl()) bind.add_child(std::move(*n));
        }
        out.push_back(std::move(bind));
    }
    return out;
}

std::string Keybinds::debug() const {
    std::string out = "{";
    bool first_mode = true;
    for (const auto& [mode, keys] : normalised()) {
        out += first_mode ? "" : ", ";
        first_mode = false;
        out += std::string(to_string(mode)) + ": {";
        bool first_key = true;
        for (const auto& [key, actions] : keys) {
            out += first_key ? "" : ", ";
            first_key = false;
            out += debug_text::text(key) + ": " + korrin::debug(actions);
        }
        out += "}";
    }
    return debug_text::pretty(out + "}");
}

}  // namespace korrin
