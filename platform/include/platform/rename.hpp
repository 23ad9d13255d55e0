#pragma once
// Renames that must never replace what is already at the destination.

#include <filesystem>

#include "platform/error.hpp"

namespace hy::platform {

// Renames `from` to `to` atomically, failing with ErrorKind::AlreadyExists
// (and a sentence naming the destination) when `to` exists.
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace hy::platform
