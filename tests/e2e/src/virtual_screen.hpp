// What a user would see: the bytes a program writes to its terminal, run
// through our own grid emulator, read back as rows of text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::panes {
class Grid;
class VtParser;
}  // namespace korrin::panes

namespace hy::e2e {

class VirtualScreen {
public:
    VirtualScreen(std::size_t rows, std::size_t cols);
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    void feed(std::string_view bytes);
    void resize(std::size_t rows, std::size_t cols);
    // Answers the program asked for (cursor position, device attributes...),
    // to be written back to it as a real terminal would.
    std::vector<std::string> drain_replies();

    std::size_t rows() const { return rows_; }
    std::size_t cols() const { return cols_; }
    // One row without trailing blanks.
    std::string row(std::size_t y) const;
    // Every row, each followed by a newline.
    std::string text() const;
    bool contains(std::string_view needle) const;
    // How many times `needle` appears on screen (rows searched separately).
    std::size_t count(std::string_view needle) const;
    std::pair<std::size_t, std::size_t> cursor() const;  // (row, column), from 0

private:
    std::size_t rows_, cols_;
    std::unique_ptr<korrin::panes::Grid> grid_;
    std::unique_ptr<korrin::panes::VtParser> parser_;
};

}  // namespace hy::e2e
