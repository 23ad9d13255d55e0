// One visitor out of several lambdas, for exhaustive std::visit.
#pragma once

namespace korrin::contract {

template <class... Fs>
struct Overload : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overload(Fs...) -> Overload<Fs...>;

}  // namespace korrin::contract
