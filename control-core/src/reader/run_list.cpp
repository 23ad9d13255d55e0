#include "reader/run_list.hpp"

#include "model/merge.hpp"

namespace hy::control::reader {

RunList::RunList(std::vector<model::RunStatus> runs) {
    for (auto& r : runs) push_back(std::move(r));
}

model::RunStatus* RunList::find(const std::string& run_id) {
    auto it = by_id_.find(run_id);
    if (it == by_id_.end() || it->second.empty()) return nullptr;
    return &*it->second.front();
}

void RunList::push_back(model::RunStatus run) {
    std::string id = run.run_id;
    runs_.push_back(std::move(run));
    by_id_[id].push_back(std::prev(runs_.end()));
}

void RunList::absorb(model::RunStatus incoming) {
    auto found = by_id_.find(incoming.run_id);
    if (found == by_id_.end() || found->second.empty()) {
        push_back(std::move(incoming));
        return;
    }
    auto& entries = found->second;
    Iter it = entries.front();
    *it = model::merge_status(std::move(*it), std::move(incoming));
    runs_.splice(runs_.end(), runs_, it);
    // Every other entry of this id now lies before the moved one.
    entries.erase(entries.begin());
    entries.push_back(it);
}

std::vector<model::RunStatus> RunList::take() {
    std::vector<model::RunStatus> out;
    out.reserve(runs_.size());
    for (auto& r : runs_) out.push_back(std::move(r));
    runs_.clear();
    by_id_.clear();
    return out;
}

}  // namespace hy::control::reader
