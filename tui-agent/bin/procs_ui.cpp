#include "procs_ui.hpp"

#include <ncurses.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hoc::procs::ui {

namespace {

enum Pair : short { GREEN_BAR = 1, BLUE_BAR, MAGENTA_BAR, GREY_BAR, GREY_TEXT, YELLOW_TEXT, SELECTED };
bool colors = false;

short grey() { return COLORS >= 16 ? 8 : COLOR_BLACK; }

void put(int y, int x, const std::string& s, int max_cols) {
    if (max_cols <= 0) return;
    // Cut by characters so a multi-byte character is never split.
    std::string out;
    int cols = 0;
    for (std::size_t i = 0; i < s.size() && cols < max_cols; ++cols) {
        std::size_t len = 1;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        out.append(s, i, len);
        i += len;
    }
    mvaddstr(y, x, out.c_str());
}

void box_at(int y, int x, int h, int w) {
    if (h < 2 || w < 2) return;
    mvaddch(y, x, ACS_ULCORNER);
    mvaddch(y, x + w - 1, ACS_URCORNER);
    mvaddch(y + h - 1, x, ACS_LLCORNER);
    mvaddch(y + h - 1, x + w - 1, ACS_LRCORNER);
    mvhline(y, x + 1, ACS_HLINE, w - 2);
    mvhline(y + h - 1, x + 1, ACS_HLINE, w - 2);
    mvvline(y + 1, x, ACS_VLINE, h - 2);
    mvvline(y + 1, x + w - 1, ACS_VLINE, h - 2);
}

void draw_gauge(int y, int h, int w, const char* title, const std::string& label, Pair pair, double ratio) {
    box_at(y, 0, h, w);
    put(y, 1, title, w - 2);
    if (h < 3 || w < 3) return;
    int width = w - 2;
    if (!(ratio >= 0)) ratio = 0;  // not a number draws empty
    ratio = std::min(ratio, 1.0);
    int filled = static_cast<int>(std::lround(ratio * width));
    int start = std::max(0, (width - static_cast<int>(label.size())) / 2);
    for (int i = 0; i < width; ++i) {
        char ch = (i >= start && i - start < static_cast<int>(label.size())) ? label[static_cast<std::size_t>(i - start)] : ' ';
        attr_t a = colors ? COLOR_PAIR(i < filled ? pair : GREY_BAR) : (i < filled ? A_REVERSE : A_NORMAL);
        attron(a);
        mvaddch(y + 1, 1 + i, static_cast<unsigned char>(ch));
        attroff(a);
    }
}

std::string pad(const std::string& s, std::size_t w) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n >= w ? s : s + std::string(w - n, ' ');
}

}  // namespace

void init_colors() {
    const char* no = std::getenv("NO_COLOR");
    if ((no && *no) || !has_colors()) return;
    start_color();
    use_default_colors();
    init_pair(GREEN_BAR, COLOR_BLACK, COLOR_GREEN);
    init_pair(BLUE_BAR, COLOR_BLACK, COLOR_BLUE);
    init_pair(MAGENTA_BAR, COLOR_BLACK, COLOR_MAGENTA);
    init_pair(GREY_BAR, -1, grey());
    init_pair(GREY_TEXT, grey(), -1);
    init_pair(YELLOW_TEXT, COLOR_YELLOW, -1);
    init_pair(SELECTED, -1, grey());
    colors = true;
}

void draw(const ProcsApp& app) {
    erase();
    int H = LINES, W = COLS;
    const auto& s = app.snapshot;
    char buf[128];
    std::snprintf(buf, sizeof buf, "CPU %.1f%%", s.cpu_total);
    draw_gauge(0, 3, W, " CPU ", buf, GREEN_BAR, s.cpu_total / 100.0);
    std::string ram = "RAM " + format_bytes(s.mem_used) + " / " + format_bytes(s.mem_total);
    draw_gauge(3, 3, W, " RAM ", ram, BLUE_BAR, s.mem_total ? double(s.mem_used) / double(s.mem_total) : 0.0);
    if (s.gpu_util) {
        std::snprintf(buf, sizeof buf, "GPU %.1f%% \u00B7 ", *s.gpu_util);
        draw_gauge(6, 3, W, " GPU ", buf + s.gpu_status, MAGENTA_BAR, *s.gpu_util / 100.0);
    } else {
        box_at(6, 0, 3, W);
        put(6, 1, " GPU ", W - 2);
        if (colors) attron(COLOR_PAIR(GREY_TEXT));
        put(7, 1, "GPU: " + s.gpu_status, W - 2);
        if (colors) attroff(COLOR_PAIR(GREY_TEXT));
    }
    int table_h = std::max(6, H - 9 - 2);
    int ty = 9;
    box_at(ty, 0, table_h, W);
    auto idx = app.filtered_indices();
    put(ty, 1, " processes ", W - 2);
    if (colors) attron(COLOR_PAIR(GREY_TEXT));
    put(ty, 12, "(" + std::to_string(idx.size()) + " shown)", W - 13);
    if (colors) attroff(COLOR_PAIR(GREY_TEXT));
    int inner = W - 2;
    std::size_t cmd_width = static_cast<std::size_t>(std::max(20, inner - 41));
    attron(A_BOLD);
    put(ty + 1, 1, pad("PID", 8) + " " + pad("FAMILY", 12) + " " + pad("CPU%", 7) + " " + pad("RSS", 10) + " COMMAND", inner);
    attroff(A_BOLD);
    std::size_t limit = W >= 36 ? static_cast<std::size_t>(W - 36) : 0;
    int row_y = ty + 2;
    for (std::size_t pos = 0; pos < idx.size() && row_y < ty + table_h - 1; ++pos) {
        if (idx[pos] >= s.rows.size()) continue;
        const auto& r = s.rows[idx[pos]];
        std::snprintf(buf, sizeof buf, "%.1f", r.cpu);
        std::string line = pad(std::to_string(r.pid), 8) + " " + pad(family_label(r.family), 12) + " " + pad(buf, 7) + " " +
                           pad(format_bytes(r.rss), 10) + " " + pad(r.truncated_cmd(limit), cmd_width);
        bool sel = pos == app.selected;
        attr_t a = sel ? (A_BOLD | (colors ? COLOR_PAIR(SELECTED) : A_REVERSE)) : A_NORMAL;
        attron(a);
        put(row_y, 1, line, inner);
        attroff(a);
        ++row_y;
    }
    int fy = ty + table_h;
    if (fy < H) {
        if (colors) attron(COLOR_PAIR(YELLOW_TEXT));
        put(fy, 0, app.filter_mode ? "filter> " + app.filter + "_" : app.status, W);
        if (colors) attroff(COLOR_PAIR(YELLOW_TEXT));
    }
    refresh();
}

}  // namespace hoc::procs::ui
