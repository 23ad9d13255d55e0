// When a blocking pane lets its waiting command line go.
#pragma once

#include <cstdint>

namespace korrin {

enum class UnblockCondition : std::uint8_t { OnExitSuccess, OnExitFailure, OnAnyExit };

}  // namespace korrin
