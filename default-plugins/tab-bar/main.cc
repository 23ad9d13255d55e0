// The tab bar: the session name, every tab and the input mode on one line.
#include "tab_line.hpp"

using namespace korrin_tile;

class TabBar : public Plugin {
public:
    void load(const std::map<std::string, std::string>&) override {
        set_selectable(false);
        subscribe({EventType::TabUpdate, EventType::ModeUpdate, EventType::Mouse});
    }
    bool update(const Event& event) override { return tabs_.update(event); }
    void render(std::size_t, std::size_t columns) override {
        const std::string prefix = tabs_.session.empty() ? " Hy-Loom " : " " + tabs_.session + " ";
        print(tabs_.line(prefix, " " + std::string(mode_name(tabs_.mode)) + " ", columns));
    }

private:
    tab_line::TabLine tabs_;
};

KORRIN_TILE_REGISTER_PLUGIN(TabBar)
