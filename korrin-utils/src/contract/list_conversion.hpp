// Lists convert element by element, in order; the first element that fails
// decides the error and nothing converted before it is kept.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "result.hpp"

namespace korrin::contract {

template <class List, class Fn>
auto convert_each(const List& list, Fn convert)
    -> Result<std::vector<std::remove_cvref_t<decltype(*convert(*list.begin()))>>> {
    std::vector<std::remove_cvref_t<decltype(*convert(*list.begin()))>> out;
    out.reserve(std::size_t(list.size()));
    for (const auto& item : list) {
        auto converted = convert(item);
        if (!converted) return Err(std::move(converted).error());
        out.push_back(std::move(*converted));
    }
    return out;
}

}  // namespace korrin::contract
