#include "contract/server_msg_conversion.hpp"

namespace korrin::contract {

namespace {

LayoutMetadata metadata_from_proto(const wire::LayoutMetadata& msg) {
    LayoutMetadata out;
    for (const auto& tab : msg.tabs()) {
        TabMetadata t;
        if (tab.has_name()) t.name = tab.name();
        for (const auto& pane : tab.pane_metadata()) {
            PaneMetadata p;
            if (pane.has_name()) p.name = pane.name();
            p.is_plugin = pane.is_plugin();
            p.is_builtin_plugin = pane.is_builtin_plugin();
            t.panes.push_back(std::move(p));
        }
        out.tabs.push_back(std::move(t));
    }
    out.creation_time = msg.creation_time();
    out.update_time = msg.update_time();
    return out;
}

void metadata_to_proto(const LayoutMetadata& meta, wire::LayoutMetadata& out) {
    for (const auto& tab : meta.tabs) {
        auto* t = out.add_tabs();
        if (tab.name) t->set_name(*tab.name);
        for (const auto& pane : tab.panes) {
            auto* p = t->add_pane_metadata();
            if (pane.name) p->set_name(*pane.name);
            p->set_is_plugin(pane.is_plugin);
            p->set_is_builtin_plugin(pane.is_builtin_plugin);
        }
    }
    out.set_creation_time(meta.creation_time);
    out.set_update_time(meta.update_time);
}

}  // namespace

Result<LayoutInfo> layout_info_from_proto(const wire::LayoutInfo& msg) {
    switch (msg.layout_type_case()) {
        case wire::LayoutInfo::kLayoutFile: {
            LayoutMetadata meta;
            if (msg.has_layout_metadata()) meta = metadata_from_proto(msg.layout_metadata());
            return LayoutInfo{LayoutInfo::File{msg.layout_file(), std::move(meta)}};
        }
        case wire::LayoutInfo::kBuiltInName: return LayoutInfo{LayoutInfo::BuiltIn{msg.built_in_name()}};
        case wire::LayoutInfo::kLayoutUrl: return LayoutInfo{LayoutInfo::Url{msg.layout_url()}};
        case wire::LayoutInfo::kLayoutText: return LayoutInfo{LayoutInfo::Stringified{msg.layout_text()}};
        case wire::LayoutInfo::LAYOUT_TYPE_NOT_SET: break;
    }
    return Err(Error::msg("LayoutInfo missing layout_type"));
}

wire::LayoutInfo layout_info_to_proto(const LayoutInfo& info) {
    wire::LayoutInfo out;
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, LayoutInfo::File>) {
                out.set_layout_file(v.path);
                metadata_to_proto(v.metadata, *out.mutable_layout_metadata());
            } else if constexpr (std::is_same_v<T, LayoutInfo::BuiltIn>) {
                out.set_built_in_name(v.name);
            } else if constexpr (std::is_same_v<T, LayoutInfo::Url>) {
                out.set_layout_url(v.url);
            } else {
                static_assert(std::is_same_v<T, LayoutInfo::Stringified>);
                out.set_layout_text(v.text);
            }
        },
        info.value);
    return out;
}

Result<PaneId> pane_id_from_proto(const wire::PaneId& msg) {
    switch (msg.pane_type_case()) {
        case wire::PaneId::kTerminal: return PaneId::terminal(msg.terminal());
        case wire::PaneId::kPlugin: return PaneId::plugin(msg.plugin());
        case wire::PaneId::PANE_TYPE_NOT_SET: break;
    }
    return Err(Error::msg("PaneId missing pane_type"));
}

wire::PaneId pane_id_to_proto(const PaneId& id) {
    wire::PaneId out;
    if (id.is_plugin()) {
        out.set_plugin(id.id);
    } else {
        out.set_terminal(id.id);
    }
    return out;
}

}  // namespace korrin::contract
