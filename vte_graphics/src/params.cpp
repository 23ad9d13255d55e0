#include "vte_graphics/params.hpp"

namespace vte_graphics {

void Params::push(std::uint16_t value) {
  subparams_[len_ - current_subparams_] = static_cast<std::uint8_t>(current_subparams_ + 1);
  params_[len_] = value;
  current_subparams_ = 0;
  ++len_;
}

void Params::extend(std::uint16_t value) {
  subparams_[len_ - current_subparams_] = static_cast<std::uint8_t>(current_subparams_ + 1);
  params_[len_] = value;
  ++current_subparams_;
  ++len_;
}

std::string Params::to_string() const {
  std::string out = "[";
  bool first_group = true;
  for (auto group : *this) {
    if (!first_group) out += ';';
    first_group = false;
    for (std::size_t k = 0; k < group.size(); ++k) {
      if (k) out += ':';
      out += std::to_string(group[k]);
    }
  }
  out += ']';
  return out;
}

}  // namespace vte_graphics
