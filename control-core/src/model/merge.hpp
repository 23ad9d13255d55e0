#pragma once
// Folding two records of one run into one.

#include <optional>

#include "model/run_status.hpp"

namespace hy::control::model {

// `existing` is the record already held for the run, `incoming` the one just
// read. The newer record by `updated_at` is primary; settlement fields come
// together from one record, chosen by revision.
RunStatus merge_status(std::optional<RunStatus> existing, RunStatus incoming);

}  // namespace hy::control::model
