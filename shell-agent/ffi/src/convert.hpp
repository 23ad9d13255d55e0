#pragma once
// Mission control's records in the bridge's serialised form.

#include <string>

#include "hoc/mission_control.hpp"
#include "hoc/run_detail.hpp"

namespace hy::bridge {

std::string convert_snapshot(const hoc::MissionControlState& state);
std::string convert_run_detail(const hoc::run_detail::RunDetail& detail);

std::string load_snapshot_at(const std::string& state_root, const std::string& artifact_root);
std::string load_snapshot_default();

}  // namespace hy::bridge
