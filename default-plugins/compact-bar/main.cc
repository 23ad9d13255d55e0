// The compact bar: the input mode, then every tab, on one line. As a panel
// drawer or a tooltip (configuration "is_panel_drawer" or "is_tooltip")
// it shows the mode alone.
#include "../tab-bar/tab_line.hpp"

using namespace korrin_tile;

class CompactBar : public Plugin {
public:
    void load(const std::map<std::string, std::string>& configuration) override {
        const auto on = [&](const char* key) {
            auto it = configuration.find(key);
            return it != configuration.end() && it->second == "true";
        };
        mode_only_ = on("is_panel_drawer") || on("is_tooltip");
        set_selectable(false);
        subscribe({EventType::TabUpdate, EventType::ModeUpdate, EventType::Mouse});
    }
    bool update(const Event& event) override { return tabs_.update(event); }
    void render(std::size_t, std::size_t columns) override {
        const std::string mode = " " + std::string(mode_name(tabs_.mode)) + " ";
        if (mode_only_) {
            print(truncate_to(mode, columns));
            return;
        }
        print(tabs_.line("\x1b[1m" + mode + "\x1b[0;37m ", "", columns));
    }

private:
    tab_line::TabLine tabs_;
    bool mode_only_ = false;
};

KORRIN_TILE_REGISTER_PLUGIN(CompactBar)
