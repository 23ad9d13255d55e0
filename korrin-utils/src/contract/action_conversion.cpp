#include "contract/action_conversion.hpp"

#include "contract/action_conversion_parts.hpp"
#include "contract/server_msg_conversion.hpp"

namespace korrin::contract {

namespace {

struct ToWire {
    wire::Action& out;

#define KORRIN_EMPTY_TO_WIRE(Domain, Wire, field) \
    void operator()(const act::Domain&) { out.mutable_##field(); }
    KORRIN_EMPTY_ACTIONS(KORRIN_EMPTY_TO_WIRE)
#undef KORRIN_EMPTY_TO_WIRE

#define KORRIN_PANE_TO_WIRE(Domain, Wire, field) \
    void operator()(const act::Domain& a) { *out.mutable_##field()->mutable_pane_id() = pane_id_to_proto(a.pane_id); }
    KORRIN_PANE_ACTIONS(KORRIN_PANE_TO_WIRE)
#undef KORRIN_PANE_TO_WIRE

#define KORRIN_TAB_ID_TO_WIRE(Domain, Wire, field) \
    void operator()(const act::Domain& a) { out.mutable_##field()->set_id(a.id); }
    KORRIN_TAB_ID_ACTIONS(KORRIN_TAB_ID_TO_WIRE)
#undef KORRIN_TAB_ID_TO_WIRE

#define KORRIN_OPTIONAL_TAB_TO_WIRE(Domain, Wire, field) \
    void operator()(const act::Domain& a) { set_tab_id(a.tab_id, *out.mutable_##field()); }
    KORRIN_OPTIONAL_TAB_ACTIONS(KORRIN_OPTIONAL_TAB_TO_WIRE)
#undef KORRIN_OPTIONAL_TAB_TO_WIRE

#define KORRIN_CUSTOM_TO_WIRE(Domain, Wire, field) \
    void operator()(const act::Domain& a) { to_wire(a, *out.mutable_##field()); }
    KORRIN_CUSTOM_ACTIONS(KORRIN_CUSTOM_TO_WIRE)
#undef KORRIN_CUSTOM_TO_WIRE
};

template <class D>
Result<Action> as_action(Result<D> converted) {
    if (!converted) return Err(std::move(converted).error());
    return Action(std::move(converted).value());
}

}  // namespace

Result<Action> action_from_proto(wire::Action msg) {
    using W = wire::Action;
    switch (msg.action_type_case()) {
#define KORRIN_EMPTY_FROM_WIRE(Domain, Wire, field) \
    case W::k##Wire: return Action(act::Domain{});
        KORRIN_EMPTY_ACTIONS(KORRIN_EMPTY_FROM_WIRE)
#undef KORRIN_EMPTY_FROM_WIRE

#define KORRIN_PANE_FROM_WIRE(Domain, Wire, field)                  \
    case W::k##Wire: {                                              \
        KORRIN_WIRE_TRY(pane, required_pane_id(msg.field()));       \
        return Action(act::Domain{pane});                           \
    }
        KORRIN_PANE_ACTIONS(KORRIN_PANE_FROM_WIRE)
#undef KORRIN_PANE_FROM_WIRE

#define KORRIN_TAB_ID_FROM_WIRE(Domain, Wire, field) \
    case W::k##Wire: return Action(act::Domain{msg.field().id()});
        KORRIN_TAB_ID_ACTIONS(KORRIN_TAB_ID_FROM_WIRE)
#undef KORRIN_TAB_ID_FROM_WIRE

#define KORRIN_OPTIONAL_TAB_FROM_WIRE(Domain, Wire, field) \
    case W::k##Wire: return Action(act::Domain{tab_id_of(msg.field())});
        KORRIN_OPTIONAL_TAB_ACTIONS(KORRIN_OPTIONAL_TAB_FROM_WIRE)
#undef KORRIN_OPTIONAL_TAB_FROM_WIRE

#define KORRIN_CUSTOM_FROM_WIRE(Domain, Wire, field) \
    case W::k##Wire: return as_action(from_wire(*msg.mutable_##field()));
        KORRIN_CUSTOM_ACTIONS(KORRIN_CUSTOM_FROM_WIRE)
#undef KORRIN_CUSTOM_FROM_WIRE

        case W::ACTION_TYPE_NOT_SET: break;
    }
    return Err(Error::msg("Action missing action_type"));
}

wire::Action action_to_proto(const Action& action) {
    wire::Action out;
    std::visit(ToWire{out}, action.value);
    return out;
}

// The wrapped action converts by the same rules as any other; the wire
// decoder has already bounded how deep such wrapping goes.
void to_wire(const act::SkipConfirm& a, wire::SkipConfirmAction& out) {
    *out.mutable_action() = action_to_proto(*a.action);
}

Result<act::SkipConfirm> from_wire(wire::SkipConfirmAction& msg) {
    if (!msg.has_action()) return Err(Error::msg("SkipConfirm missing action"));
    KORRIN_WIRE_TRY(inner, action_from_proto(std::move(*msg.mutable_action())));
    return act::SkipConfirm{Boxed<Action>(std::move(inner))};
}

}  // namespace korrin::contract
