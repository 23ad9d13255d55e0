#include "result.hpp"

namespace korrin {

Error Error::msg(std::string text) {
    Error e;
    e.links_.push_back(std::move(text));
    return e;
}

Error Error::context(std::string text) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(text));
}

Error Error::context(std::string text) && {
    links_.insert(links_.begin(), std::move(text));
    return std::move(*this);
}

Error Error::with_cause(const Error& cause) && {
    links_.insert(links_.end(), cause.links_.begin(), cause.links_.end());
    return std::move(*this);
}

std::string Error::display() const { return links_.empty() ? std::string() : links_.front(); }

std::string Error::debug() const {
    std::string out = display();
    if (links_.size() <= 1) return out;
    out += "\n\nCaused by:";
    if (links_.size() == 2) {
        out += "\n    " + links_[1];
        return out;
    }
    for (size_t i = 1; i < links_.size(); ++i) {
        out += "\n    " + std::to_string(i - 1) + ": " + links_[i];
    }
    return out;
}

}  // namespace korrin
