// What the files of the action conversion share: the per-kind conversions
// of the kinds with fields of their own (one group of kinds per file), and
// the small field rules they all follow.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "contract.pb.h"
#include "contract/action_wire_table.hpp"
#include "contract/key_conversion.hpp"
#include "contract/string_map_conversion.hpp"
#include "input/action.hpp"
#include "result.hpp"

// Hands a failed conversion's error to the caller, else binds the value.
#define KORRIN_WIRE_TRY(var, expr)                                    \
    auto var##_result_ = (expr);                                      \
    if (!var##_result_) return ::korrin::Err(std::move(var##_result_).error()); \
    auto var = std::move(var##_result_).value()

// An optional text field of a wire message, moved out when present.
#define KORRIN_TAKE_OPTIONAL(msg, field)                                          \
    ((msg).has_##field() ? std::optional<std::string>(std::move(*(msg).mutable_##field())) \
                         : std::optional<std::string>())

namespace korrin::contract {

#define KORRIN_DECLARE_ACTION_CONVERSION(Domain, Wire, field) \
    void to_wire(const act::Domain& action, wire::Wire& out); \
    Result<act::Domain> from_wire(wire::Wire& msg);
KORRIN_CUSTOM_ACTIONS(KORRIN_DECLARE_ACTION_CONVERSION)
#undef KORRIN_DECLARE_ACTION_CONVERSION

// The wire member's name without its "Action" suffix, as the refusals of a
// member name it ("ToggleFullscreenByPaneId missing pane_id").
std::string member_name(const google::protobuf::Descriptor& wire_type);

// A pane the member cannot do without: absent is "<member> missing pane_id".
Result<PaneId> required_pane_id(const google::protobuf::Message& member, bool present, const wire::PaneId& id);
template <class W>
Result<PaneId> required_pane_id(const W& member) {
    return required_pane_id(member, member.has_pane_id(), member.pane_id());
}
// An optional pane: absent is none, but one without a member is refused.
Result<std::optional<PaneId>> optional_pane_id(bool present, const wire::PaneId& id);
// An optional pane where a pane id without a member also counts as none.
std::optional<PaneId> lenient_pane_id(bool present, const wire::PaneId& id);

Result<std::optional<Direction>> optional_direction(bool present, std::int32_t n);
template <class W>
void set_direction(const std::optional<Direction>& direction, W& out) {
    if (direction) out.set_direction(enum_to_proto_i32(*direction));
}

// Tab ids and positions travel as 32-bit numbers: cut on the way out,
// widened on the way in.
std::uint32_t low_32_bits(std::uint64_t n);
template <class W>
void set_tab_id(const std::optional<std::uint64_t>& tab_id, W& out) {
    if (tab_id) out.set_tab_id(low_32_bits(*tab_id));
}
template <class W>
std::optional<std::uint64_t> tab_id_of(const W& msg) {
    if (!msg.has_tab_id()) return std::nullopt;
    return std::uint64_t{msg.tab_id()};
}

// Byte lists travel one 32-bit number per byte.
Result<Bytes> bytes_from_wire(const google::protobuf::RepeatedField<std::uint32_t>& list);
void bytes_to_wire(const Bytes& bytes, google::protobuf::RepeatedField<std::uint32_t>& out);

// Paths travel as UTF-8 text, invalid bytes replaced.
std::string path_to_wire(const PathValue& path);
template <class W>
void set_cwd(const std::optional<PathValue>& cwd, W& out) {
    if (cwd) out.set_cwd(path_to_wire(*cwd));
}
template <class W>
std::optional<PathValue> cwd_of(W& msg) {
    if (!msg.has_cwd()) return std::nullopt;
    return PathValue(std::move(*msg.mutable_cwd()));
}

// Text maps: none and empty are both sent as no entries, and no entries
// come back as none; a later entry replaces an earlier one of the same key.
using TextMap = std::map<std::string, std::string>;
std::optional<TextMap> text_map_from_wire(const WireStringMap& entries);
void text_map_to_wire(const std::optional<TextMap>& map, WireStringMap& out);


}  // namespace korrin::contract
