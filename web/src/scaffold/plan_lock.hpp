#pragma once
// One lock per plan around each studio write, so two writes to one plan
// never interleave their read, check and write. Locks are striped: a fixed
// set, whatever names requests carry.

#include <mutex>
#include <string_view>

namespace hy::web::scaffold {

std::mutex& plan_lock(std::string_view org, std::string_view repo, std::string_view day, std::string_view plan_id);

}  // namespace hy::web::scaffold
