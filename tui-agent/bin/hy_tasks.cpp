// hy-tasks: an interactive monitor of the processes of agent work.

#include <ncurses.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "procs_ui.hpp"

namespace {

std::atomic<bool> stop_requested{false};

extern "C" void on_stop_signal(int) { stop_requested = true; }

// Leaves the terminal as it was found, whichever way the loop ends.
class Terminal {
public:
    Terminal() {
        std::setlocale(LC_ALL, "");
        // newterm reports a terminal it cannot drive instead of exiting.
        screen_ = newterm(nullptr, stdout, stdin);
        if (!screen_) throw std::runtime_error("cannot set the terminal up (TERM unknown or output not a terminal)");
        set_term(screen_);
        active_ = true;
        raw();
        noecho();
        keypad(stdscr, TRUE);
        curs_set(0);
        set_escdelay(25);
        timeout(100);
        hoc::procs::ui::init_colors();
    }
    ~Terminal() {
        if (!active_) return;
        endwin();
        delscreen(screen_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

private:
    SCREEN* screen_ = nullptr;
    bool active_ = false;
};

std::optional<hoc::procs::Key> read_key() {
    using hoc::procs::Key;
    wint_t ch = 0;
    int kind = get_wch(&ch);
    if (kind == ERR) return std::nullopt;
    Key k;
    if (kind == KEY_CODE_YES) {
        switch (ch) {
            case KEY_UP: k.code = Key::Code::Up; break;
            case KEY_DOWN: k.code = Key::Code::Down; break;
            case KEY_BACKSPACE: k.code = Key::Code::Backspace; break;
            case KEY_ENTER: k.code = Key::Code::Enter; break;
            default: k.code = Key::Code::Other;
        }
        return k;
    }
    if (ch == 27) k.code = Key::Code::Esc;
    else if (ch == '\n' || ch == '\r') k.code = Key::Code::Enter;
    else if (ch == 127 || ch == 8) k.code = Key::Code::Backspace;
    else if (ch == '\t' || ch == 0) k.code = Key::Code::Other;
    else if (ch < 32) {
        k.code = Key::Code::Char;
        k.ch = static_cast<char32_t>(ch + 96);  // Control with a letter
        k.ctrl = true;
    } else {
        k.code = Key::Code::Char;
        k.ch = static_cast<char32_t>(ch);
    }
    return k;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-V") == 0 || std::strcmp(argv[i], "--version") == 0) {
            std::printf("hy-tasks 0.1.1\n");
            return 0;
        }
    }
    try {
        auto sampler = std::make_shared<hoc::procs::Sampler>(static_cast<std::uint32_t>(::getpid()));
        hoc::procs::ProcsApp app([sampler] { return sampler->sample(); });
        std::signal(SIGTERM, on_stop_signal);
        std::signal(SIGHUP, on_stop_signal);
        std::signal(SIGINT, on_stop_signal);
        Terminal terminal;
        while (!stop_requested) {
            app.tick_sample(std::chrono::steady_clock::now());
            hoc::procs::ui::draw(app);
            auto key = read_key();
            if (key && app.handle_key(*key)) break;
        }
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
