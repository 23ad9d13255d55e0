// The status bar: the input mode, the session and the active tab, and the
// messages other parts of the session publish. The pipe
// "hy.status-bar-visibility.v1" with payload "hide" or "show" hides or
// shows its text.
#include <string>

#include "korrin_tile/text.hpp"
#include "korrin_tile/tile.hpp"

using namespace korrin_tile;

class StatusBar : public Plugin {
public:
    void load(const std::map<std::string, std::string>&) override {
        set_selectable(false);
        subscribe({EventType::ModeUpdate, EventType::TabUpdate});
    }

    bool update(const Event& event) override {
        if (event.type == EventType::ModeUpdate) {
            mode_ = event.mode.mode;
            if (event.mode.session_name) session_ = *event.mode.session_name;
            return true;
        }
        if (event.type == EventType::TabUpdate) {
            tab_.clear();
            for (const auto& t : event.tabs) {
                if (t.active) tab_ = t.name;
            }
            return true;
        }
        return false;
    }

    bool pipe(const PipeMessage& message) override {
        if (message.name == "hy.status-bar-visibility.v1" && message.payload) {
            hidden_ = *message.payload == "hide";
            return true;
        }
        if (message.name == "hy.live-runs.v1") {
            live_runs_ = message.payload.value_or("");
            return true;
        }
        return false;
    }

    void render(std::size_t, std::size_t columns) override {
        if (hidden_) {
            print(std::string(columns, ' '));
            return;
        }
        std::string text = " " + std::string(mode_name(mode_)) + " ";
        std::string rest;
        if (!session_.empty()) rest += " session: " + session_;
        if (!tab_.empty()) rest += "  tab: " + tab_;
        if (!live_runs_.empty()) rest += "  " + live_runs_;
        const std::size_t used = cell_width(text);
        std::string tail = truncate_to(rest, columns > used ? columns - used : 0);
        std::string line = "\x1b[1;30;43m" + truncate_to(text, columns) + "\x1b[0;37m" + tail;
        const std::size_t width = cell_width(text) + cell_width(tail);
        if (width < columns) line += std::string(columns - width, ' ');
        print(line + "\x1b[m");
    }

private:
    InputMode mode_ = InputMode::Normal;
    std::string session_;
    std::string tab_;
    std::string live_runs_;
    bool hidden_ = false;
};

KORRIN_TILE_REGISTER_PLUGIN(StatusBar)
