#include "contract/action_conversion_parts.hpp"

#include "contract/server_msg_conversion.hpp"
#include "contract/string_map_conversion.hpp"

namespace korrin::contract {

std::string member_name(const google::protobuf::Descriptor& wire_type) {
    constexpr std::string_view SUFFIX = "Action";
    std::string_view name = wire_type.name();
    if (name.ends_with(SUFFIX)) name.remove_suffix(SUFFIX.size());
    return std::string(name);
}

Result<PaneId> required_pane_id(const google::protobuf::Message& member, bool present, const wire::PaneId& id) {
    if (!present) return Err(Error::msg(member_name(*member.GetDescriptor()) + " missing pane_id"));
    return pane_id_from_proto(id);
}

Result<std::optional<PaneId>> optional_pane_id(bool present, const wire::PaneId& id) {
    if (!present) return std::optional<PaneId>{};
    KORRIN_WIRE_TRY(pane, pane_id_from_proto(id));
    return std::optional<PaneId>{pane};
}

std::optional<PaneId> lenient_pane_id(bool present, const wire::PaneId& id) {
    if (!present) return std::nullopt;
    auto pane = pane_id_from_proto(id);
    if (!pane) return std::nullopt;
    return *pane;
}

Result<std::optional<Direction>> optional_direction(bool present, std::int32_t n) {
    if (!present) return std::optional<Direction>{};
    KORRIN_WIRE_TRY(direction, proto_i32_to_direction(n));
    return std::optional<Direction>{direction};
}

std::uint32_t low_32_bits(std::uint64_t n) {
    return static_cast<std::uint32_t>(n);
}

Result<Bytes> bytes_from_wire(const google::protobuf::RepeatedField<std::uint32_t>& list) {
    KORRIN_WIRE_TRY(text, bytes_from_proto_u32(list));
    return Bytes(text.begin(), text.end());
}

void bytes_to_wire(const Bytes& bytes, google::protobuf::RepeatedField<std::uint32_t>& out) {
    out.Reserve(int(bytes.size()));
    for (const auto b : bytes) out.Add(b);
}

std::string path_to_wire(const PathValue& path) {
    return path.lossy();
}

std::optional<TextMap> text_map_from_wire(const WireStringMap& entries) {
    if (entries.empty()) return std::nullopt;
    return string_map_from_proto(entries);
}

void text_map_to_wire(const std::optional<TextMap>& map, WireStringMap& out) {
    if (map) string_map_to_proto(*map, out);
}

}  // namespace korrin::contract
