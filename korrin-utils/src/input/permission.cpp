#include "input/permission.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "consts.hpp"
#include "io_error.hpp"
#include "kdl/kdl_util.hpp"
#include "kdl/reader.hpp"
#include "kdl/writer.hpp"
#include "log.hpp"
#include "platform/durable_write.hpp"
#include "text_util.hpp"

namespace korrin {

PermissionCache PermissionCache::from_path_or_default(const std::optional<std::filesystem::path>& path) {
    PermissionCache cache;
    cache.path = path.value_or(korrin_plugin_permissions_cache());
    std::ifstream in(cache.path, std::ios::binary);
    std::string text;
    if (in) {
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    if (!in || !is_valid_utf8(text)) {
        std::string why = !in ? std::string(std::strerror(errno)) : "stream did not contain valid UTF-8";
        log_at(LogLevel::Error, "korrin_utils::input::permission", "Failed to read permission cache file: " + why);
        return cache;
    }
    if (auto granted = from_string(text)) cache.granted = std::move(*granted);
    return cache;
}

ConfigResult<std::unordered_map<std::string, std::vector<PermissionType>>> PermissionCache::from_string(
    std::string_view text) {
    auto doc = hy::kdl::read(text);
    if (!doc) {
        const auto& e = doc.error();
        return Err(ConfigError(KdlSyntaxError{e.message, e.span.offset, e.span.length, e.help, false}));
    }
    std::unordered_map<std::string, std::vector<PermissionType>> out;
    for (const auto& node : doc.value().nodes) {
        if (!node.children) continue;
        std::vector<PermissionType> list;
        for (const auto& child : *node.children) {
            if (auto p = permission_from_str(child.name)) list.push_back(*p);
        }
        out[node.name] = std::move(list);
    }
    return out;
}

void PermissionCache::record(std::string key, std::vector<PermissionType> permissions) {
    granted[std::move(key)] = std::move(permissions);
}

std::string PermissionCache::to_string() const {
    hy::kdl::Document doc;
    for (const auto& [key, list] : granted) {
        hy::kdl::Node node = kdlu::block(key);
        std::vector<bool> seen(PERMISSION_NAMES.size(), false);
        for (auto p : list) {
            auto i = static_cast<std::size_t>(p);
            if (seen[i]) continue;
            seen[i] = true;
            node.add_child(hy::kdl::Node(std::string(korrin::to_string(p))));
        }
        doc.nodes.push_back(std::move(node));
    }
    hy::kdl::WriteOptions options;
    options.keep_format = false;
    return hy::kdl::write(doc, options);
}

Status PermissionCache::save() const {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    hy::platform::DurableWriteOptions options;
    options.mode = 0600;
    options.keep_existing_mode = false;
    auto ok = hy::platform::write_file_durably(path, to_string(), options);
    if (!ok) {
        const auto& e = ok.error();
        return Err(io_error(e.code != 0 ? IoError::kind_of_errno(e.code) : IoErrorKind::Other, e.describe()));
    }
    return {};
}

}  // namespace korrin
