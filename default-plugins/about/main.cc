// The about screen: the program's version and what is new in this release.
// Esc, q or Enter closes it; arrow keys scroll when the notes do not fit.
#include <string>
#include <vector>

#include "korrin_tile/text.hpp"
#include "korrin_tile/tile.hpp"

using namespace korrin_tile;

namespace {

const std::vector<std::string> WHATS_NEW = {
    "Plugins run in the session server's own WebAssembly interpreter.",
    "The tab bar, status bar and compact bar are built-in plugins.",
    "A plugin stuck in a loop is stopped instead of freezing its pane.",
    "Layouts may place built-in plugins by name: hy-loom:tab-bar.",
};

}  // namespace

class About : public Plugin {
public:
    void load(const std::map<std::string, std::string>&) override {
        subscribe({EventType::Key});
        version_ = get_korrin_version().value_or("");
    }

    bool update(const Event& event) override {
        if (event.type != EventType::Key) return false;
        const Key& k = event.key;
        if (k.is_named(Key::ESC) || k.is_named(Key::ENTER) || k.is_char(U'q')) {
            close_self();
            return false;
        }
        if (k.is_named(Key::DOWN) || k.is_char(U'j')) {
            ++scroll_;
            return true;
        }
        if ((k.is_named(Key::UP) || k.is_char(U'k')) && scroll_ > 0) {
            --scroll_;
            return true;
        }
        return false;
    }

    void render(std::size_t rows, std::size_t columns) override {
        std::vector<std::string> lines;
        lines.push_back("\x1b[1mHy-Loom" + (version_.empty() ? std::string() : " " + version_) + "\x1b[m");
        lines.push_back("");
        lines.push_back("\x1b[1mWhat's new\x1b[m");
        for (const auto& note : WHATS_NEW) lines.push_back(" - " + note);
        lines.push_back("");
        lines.push_back("Esc, q or Enter to close");
        if (scroll_ + rows > lines.size()) scroll_ = lines.size() > rows ? lines.size() - rows : 0;
        std::string out;
        for (std::size_t i = scroll_; i < lines.size() && i < scroll_ + rows; ++i) {
            if (i > scroll_) out += "\n";
            out += truncate_to(lines[i], columns);
        }
        print(out);
    }

private:
    std::string version_;
    std::size_t scroll_ = 0;
};

KORRIN_TILE_REGISTER_PLUGIN(About)
