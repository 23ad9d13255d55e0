// Key bindings per input mode: the `keybinds` block reader, the grouped
// writer, lookups and copies. Generic over the action type so that the
// binding rules stand on their own.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/input_mode.hpp"
#include "data/keys.hpp"
#include "input/config_error.hpp"
#include "input/options.hpp"
#include "kdl/document.hpp"
#include "kdl/kdl_util.hpp"
#include "kdl/style_kdl.hpp"
#include "kdl/writer.hpp"

namespace korrin {

template <class A>
using ActionReader = std::function<ConfigResult<A>(const hy::kdl::Node&, const Options&)>;

struct InputModeHash {
    std::size_t operator()(InputMode m) const { return static_cast<std::size_t>(m); }
};

template <class A>
class BasicKeybinds {
public:
    using KeyMap = std::unordered_map<KeyWithModifier, std::vector<A>>;
    using Map = std::unordered_map<InputMode, KeyMap, InputModeHash>;
    using ModeList = std::vector<std::pair<InputMode, std::vector<std::pair<KeyWithModifier, std::vector<A>>>>>;

    Map binds;

    friend bool operator==(const BasicKeybinds& a, const BasicKeybinds& b) { return a.normalised() == b.normalised(); }

    KeyMap& get_input_mode_mut(InputMode mode) { return binds[mode]; }

    const std::vector<A>* get_actions_for_key_in_mode(InputMode mode, const KeyWithModifier& key) const {
        auto m = binds.find(mode);
        if (m == binds.end()) return nullptr;
        auto k = m->second.find(key);
        return k == m->second.end() ? nullptr : &k->second;
    }

    ModeList to_keybinds_vec() const {
        ModeList out;
        for (const auto& [mode, keys] : binds) {
            std::vector<std::pair<KeyWithModifier, std::vector<A>>> list(keys.begin(), keys.end());
            out.emplace_back(mode, std::move(list));
        }
        return out;
    }

    // Modes in mode order, keys in key order; modes without bindings left out.
    std::map<InputMode, std::map<KeyWithModifier, std::vector<A>>> normalised() const {
        std::map<InputMode, std::map<KeyWithModifier, std::vector<A>>> out;
        for (const auto& [mode, keys] : binds) {
            if (keys.empty()) continue;
            out[mode] = std::map<KeyWithModifier, std::vector<A>>(keys.begin(), keys.end());
        }
        return out;
    }

    static ConfigResult<BasicKeybinds> from_kdl(const hy::kdl::Node& node, BasicKeybinds base, const Options& options,
                                                const ActionReader<A>& read_action) {
        using hy::kdl::Node;
        BasicKeybinds result = std::move(base);
        auto clear = clear_defaults(node);
        if (!clear) return Err(clear.error());
        if (*clear) result.binds.clear();
        if (!node.children) return Err(kdl_error_at("keybindings with no children", node));

        for (const auto& child : *node.children) {
            const bool among = child.name == "shared_among";
            if (child.name != "shared" && child.name != "shared_except" && !among) continue;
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
                auto ok = bind_keys_in_block(child, result.get_input_mode_mut(mode), options, read_action);
                if (!ok) return Err(ok.error());
            }
        }
        for (const auto& child : *node.children) {
            if (child.name == "shared" || child.name == "shared_except" || child.name == "shared_among" ||
                child.name == "unbind") {
                continue;
            }
            auto mode = input_mode_from_str(child.name);
            if (!mode) return Err(kdl_error_at("Invalid mode: '" + child.name + "'", child.name_span));
            KeyMap& keys = result.get_input_mode_mut(*mode);
            auto clear_mode = clear_defaults(child);
            if (!clear_mode) return Err(clear_mode.error());
            if (*clear_mode) keys.clear();
            auto ok = bind_keys_in_block(child, keys, options, read_action);
            if (!ok) return Err(ok.error());
        }
        if (const Node* unbind = kdlu::first_child(node, "unbind")) {
            auto keys = unbind_keys(*unbind);
            if (!keys) return Err(keys.error());
            for (auto& [_, map] : result.binds) {
                for (const auto& k : *keys) map.erase(k);
            }
        }
        return result;
    }

    // The "keybinds" node; bindings shared by several modes are written once.
    hy::kdl::Node to_kdl() const {
        using hy::kdl::Node;
        Node root = kdlu::block("keybinds");
        root.set_property("clear-defaults", hy::kdl::Value::boolean(true));
        using Group = std::map<KeyWithModifier, std::vector<A>>;
        std::map<std::vector<InputMode>, Group> groups;
        auto sorted = normalised();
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
        const InputMode fixed[] = {InputMode::Normal, InputMode::Locked, InputMode::Pane,   InputMode::Tab,
                                   InputMode::Resize, InputMode::Move,   InputMode::Scroll, InputMode::Search,
                                   InputMode::Session};
        for (auto mode : fixed) {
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

    static std::vector<hy::kdl::Node> serialize_mode_keybinds(const std::map<KeyWithModifier, std::vector<A>>& group) {
        std::vector<hy::kdl::Node> out;
        for (const auto& [key, actions] : group) {
            hy::kdl::Node bind = kdlu::block("bind");
            bind.add_argument(hy::kdl::Value::string(key.to_kdl()));
            for (const auto& a : actions) {
                if (auto n = a.to_kdl()) bind.add_child(std::move(*n));
            }
            out.push_back(std::move(bind));
        }
        return out;
    }

private:
    static ConfigResult<bool> clear_defaults(const hy::kdl::Node& node) {
        const hy::kdl::Entry* e = node.property_entry("clear-defaults");
        if (e == nullptr) return false;
        auto b = e->value.as_bool();
        if (!b) {
            return Err(kdl_error_at("Argument must be true or false, found: " + hy::kdl::write_value(e->value), e->span));
        }
        return *b;
    }

    static ConfigResult<std::vector<KeyWithModifier>> unbind_keys(const hy::kdl::Node& node) {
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

    static ConfigResult<bool> bind_keys_in_block(const hy::kdl::Node& block, KeyMap& keys, const Options& options,
                                                 const ActionReader<A>& read_action) {
        if (!block.children) return Err(kdl_error_at("no keybinding block for mode", block));
        for (const auto& child : *block.children) {
            if (child.name != "bind") continue;
            auto bound = unbind_keys(child);
            if (!bound) return Err(bound.error());
            if (!child.children) return Err(kdl_error_at("no actions found for key_block", child));
            std::vector<A> actions;
            for (const auto& action_node : *child.children) {
                auto a = read_action(action_node, options);
                if (!a) return Err(a.error());
                actions.push_back(std::move(*a));
            }
            for (const auto& k : *bound) keys.insert_or_assign(k, actions);
        }
        for (const auto& child : *block.children) {
            if (child.name != "unbind") continue;
            auto unbound = unbind_keys(child);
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
};

}  // namespace korrin
