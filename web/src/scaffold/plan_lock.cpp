#include "scaffold/plan_lock.hpp"

#include <array>
#include <functional>
#include <string>

namespace hy::web::scaffold {

std::mutex& plan_lock(std::string_view org, std::string_view repo, std::string_view day, std::string_view plan_id) {
    static std::array<std::mutex, 64> stripes;
    std::string key;
    for (auto part : {org, repo, day, plan_id}) {
        key.append(part);
        key.push_back('\0');
    }
    return stripes[std::hash<std::string>{}(key) % stripes.size()];
}

}  // namespace hy::web::scaffold
