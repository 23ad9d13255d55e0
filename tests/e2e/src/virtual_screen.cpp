#include "virtual_screen.hpp"

#include "panes/grid.hpp"
#include "panes/vt_parser.hpp"

namespace hy::e2e {

using namespace korrin::panes;

VirtualScreen::VirtualScreen(std::size_t rows, std::size_t cols)
    : rows_(rows),
      cols_(cols),
      grid_(std::make_unique<Grid>(rows, cols, std::make_shared<LinkHandler>(),
                                   std::make_shared<std::optional<SizeInPixels>>(),
                                   std::make_shared<SixelImageStore>(), korrin::Style{}, GridSettings{})),
      parser_(std::make_unique<VtParser>()) {}

VirtualScreen::~VirtualScreen() = default;

void VirtualScreen::feed(std::string_view bytes) { parser_->advance(bytes, *grid_); }

void VirtualScreen::resize(std::size_t rows, std::size_t cols) {
    rows_ = rows;
    cols_ = cols;
    grid_->change_size(rows, cols);
}

std::vector<std::string> VirtualScreen::drain_replies() { return grid_->drain_messages_to_pty(); }

std::string VirtualScreen::row(std::size_t y) const {
    std::string line;
    if (const Row* r = grid_->viewport_row(y)) line = r->text();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string VirtualScreen::text() const {
    std::string out;
    for (std::size_t y = 0; y < rows_; ++y) out += row(y) + "\n";
    return out;
}

bool VirtualScreen::contains(std::string_view needle) const { return count(needle) > 0; }

std::size_t VirtualScreen::count(std::string_view needle) const {
    if (needle.empty()) return 0;
    std::size_t n = 0;
    for (std::size_t y = 0; y < rows_; ++y) {
        std::string line = row(y);
        for (auto at = line.find(needle); at != std::string::npos; at = line.find(needle, at + needle.size())) ++n;
    }
    return n;
}

std::pair<std::size_t, std::size_t> VirtualScreen::cursor() const { return {grid_->cursor.y, grid_->cursor.x}; }

}  // namespace hy::e2e
