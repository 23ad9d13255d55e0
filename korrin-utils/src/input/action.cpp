#include "input/action.hpp"

#include "input/debug_text.hpp"

namespace korrin {

namespace {

template <std::size_t... I>
std::vector<Action> all_kinds(std::index_sequence<I...>) {
    return {Action(ActionVariant(std::in_place_index<I>))...};
}

}  // namespace

Action::Action() : value(std::in_place_type<act::NoOp>) {}
Action::Action(ActionVariant v) : value(std::move(v)) {}
Action::Action(const Action& other) = default;
Action::Action(Action&& other) noexcept = default;
Action& Action::operator=(const Action& other) = default;
Action& Action::operator=(Action&& other) noexcept = default;
Action::~Action() = default;

bool operator==(const Action& a, const Action& b) { return a.value == b.value; }

std::vector<Action> Action::one_of_each_kind() { return all_kinds(std::make_index_sequence<ACTION_KIND_COUNT>{}); }

std::string_view Action::name() const {
    return std::visit([](const auto& a) { return std::decay_t<decltype(a)>::NAME; }, value);
}

std::string Action::debug() const {
    return std::visit(
        [](const auto& a) {
            debug_text::Record r(std::decay_t<decltype(a)>::NAME);
            a.each_field([&](std::string_view field, const auto& v) { r.field(field, v); });
            return r.done();
        },
        value);
}

std::string debug(const std::vector<Action>& actions) {
    std::string out = "[";
    for (std::size_t i = 0; i < actions.size(); ++i) out += (i ? ", " : "") + actions[i].debug();
    return out + "]";
}

}  // namespace korrin
