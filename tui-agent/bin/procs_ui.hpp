#pragma once
// One screen image of the process monitor, drawn with ncurses.

#include "hoc/procs.hpp"

namespace hoc::procs::ui {

// Sets the colours up (none when NO_COLOR is set and not empty).
void init_colors();
void draw(const ProcsApp& app);

}  // namespace hoc::procs::ui
