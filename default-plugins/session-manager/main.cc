// The session manager: the running sessions (the current one marked) and
// those that can be resurrected, refreshed every few seconds. Typing
// filters the list; Up and Down move the selection; Esc clears the filter.
#include <string>
#include <vector>

#include "korrin_tile/text.hpp"
#include "korrin_tile/tile.hpp"

using namespace korrin_tile;

namespace {

constexpr double REFRESH_SECONDS = 3.0;

std::string age_text(std::uint64_t seconds) {
    if (seconds < 60) return std::to_string(seconds) + "s";
    if (seconds < 3600) return std::to_string(seconds / 60) + "m";
    if (seconds < 86400) return std::to_string(seconds / 3600) + "h";
    return std::to_string(seconds / 86400) + "d";
}

bool matches(const std::string& name, const std::string& filter) {
    if (filter.empty()) return true;
    std::size_t at = 0;
    for (char c : filter) {  // the filter's letters in order, not necessarily together
        at = name.find(c, at);
        if (at == std::string::npos) return false;
        ++at;
    }
    return true;
}

}  // namespace

class SessionManager : public Plugin {
public:
    void load(const std::map<std::string, std::string>&) override {
        subscribe({EventType::Key, EventType::Timer, EventType::SessionUpdate});
        refresh();
        set_timeout(REFRESH_SECONDS);
    }

    bool update(const Event& event) override {
        switch (event.type) {
            case EventType::Timer:
                refresh();
                set_timeout(REFRESH_SECONDS);
                return true;
            case EventType::SessionUpdate:
                refresh();
                return true;
            case EventType::Key:
                return key(event.key);
            default:
                return false;
        }
    }

    void render(std::size_t rows, std::size_t columns) override {
        std::vector<std::string> lines;
        lines.push_back("\x1b[1mSessions\x1b[m" + (filter_.empty() ? std::string() : "  / " + filter_));
        if (!list_.error.empty()) lines.push_back("\x1b[31m" + list_.error + "\x1b[m");
        const auto shown = visible();
        if (selected_ >= shown.size()) selected_ = shown.empty() ? 0 : shown.size() - 1;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const Row& row = shown[i];
            std::string text = (i == selected_ ? "> " : "  ") + row.name;
            if (row.is_current) text += " (current)";
            if (row.dead) text += "  [exited " + age_text(row.age) + " ago]";
            text = truncate_to(text, columns);
            if (i == selected_) text = "\x1b[7m" + text + "\x1b[m";
            else if (row.dead) text = "\x1b[2m" + text + "\x1b[m";
            lines.push_back(text);
        }
        if (shown.empty()) lines.push_back("  (no sessions match)");
        std::string out;
        for (std::size_t i = 0; i < lines.size() && i < rows; ++i) {
            if (i) out += "\n";
            out += lines[i];
        }
        print(out);
    }

private:
    struct Row {
        std::string name;
        bool is_current = false;
        bool dead = false;
        std::uint64_t age = 0;
    };

    void refresh() {
        if (auto list = get_session_list()) list_ = std::move(*list);
    }

    std::vector<Row> visible() const {
        std::vector<Row> rows;
        for (const auto& s : list_.live) {
            if (matches(s.name, filter_)) rows.push_back({s.name, s.is_current, false, 0});
        }
        for (const auto& s : list_.resurrectable) {
            if (matches(s.name, filter_)) rows.push_back({s.name, false, true, s.age_seconds});
        }
        return rows;
    }

    bool key(const Key& k) {
        if (k.is_named(Key::DOWN)) {
            ++selected_;
            return true;
        }
        if (k.is_named(Key::UP)) {
            if (selected_ > 0) --selected_;
            return true;
        }
        if (k.is_named(Key::ESC)) {
            filter_.clear();
            return true;
        }
        if (k.is_named(Key::BACKSPACE)) {
            if (!filter_.empty()) filter_.pop_back();
            return true;
        }
        if (k.character && !k.ctrl && !k.alt && *k.character >= 0x20 && *k.character < 0x7F && filter_.size() < 64) {
            filter_.push_back(static_cast<char>(*k.character));
            selected_ = 0;
            return true;
        }
        return false;
    }

    SessionList list_;
    std::string filter_;
    std::size_t selected_ = 0;
};

KORRIN_TILE_REGISTER_PLUGIN(SessionManager)
