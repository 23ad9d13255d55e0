#pragma once
// The merge's run list: runs in order of last change, found by run id in
// constant time. Absorbing a record merges it into the first run of its id
// and moves that run to the end, without moving the other records.

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/run_status.hpp"

namespace hy::control::reader {

class RunList {
public:
    RunList() = default;
    explicit RunList(std::vector<model::RunStatus> runs);

    // The first run of this id in list order, or null.
    model::RunStatus* find(const std::string& run_id);
    // As `absorb_status`: merge into the first run of the id and move it last, or append.
    void absorb(model::RunStatus incoming);
    void push_back(model::RunStatus run);
    std::size_t size() const { return runs_.size(); }

    std::vector<model::RunStatus> take();

private:
    using Iter = std::list<model::RunStatus>::iterator;
    std::list<model::RunStatus> runs_;
    // Per run id, its entries in list order.
    std::unordered_map<std::string, std::vector<Iter>> by_id_;
};

}  // namespace hy::control::reader
