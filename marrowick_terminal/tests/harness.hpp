#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "marrowick_terminal/dump.hpp"
#include "marrowick_terminal/term.hpp"
#include "vte_graphics/processor.hpp"

namespace marrowick_terminal {
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.line << ", " << p.column << ")"; }
}  // namespace marrowick_terminal

namespace marrowick_terminal::testing {

// A folder under /tmp removed with everything in it.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/marrowick-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

struct RecordingListener : event::EventListener {
  std::vector<event::Event> events;
  void send_event(event::Event e) override { events.push_back(std::move(e)); }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(event::event_text(e));
    return out;
  }
  std::string pty_writes() const {
    std::string out;
    for (const auto& e : events) {
      if (const auto* w = std::get_if<event::PtyWrite>(&e)) out += w->text;
    }
    return out;
  }
};

// A terminal driven through the escape parser, read back through the dump.
struct Harness {
  std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
  std::unique_ptr<Term> term;
  vte_graphics::ansi::Processor processor;

  Harness(std::size_t lines, std::size_t columns, std::size_t history = 0, TermOptions options = {}) {
    options.scrolling_history = history;
    SizeInfo size{lines, columns, 8.0f, 16.0f};
    term = std::make_unique<Term>(options, size, listener);
  }

  Harness& feed(const std::string& bytes) {
    processor.advance(*term, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return *this;
  }

  // Rows of the shown grid, oldest history row first, read from the JSON
  // dump; trailing spaces are dropped and wide-character spacers skipped.
  std::vector<std::string> rows() const {
    const auto j = nlohmann::json::parse(grid_to_json(term->grid()));
    const auto& raw = j["raw"];
    const auto& inner = raw["inner"];
    const std::size_t zero = raw["zero"], visible = raw["visible_lines"], len = raw["len"];
    std::vector<std::string> out;
    const long history = static_cast<long>(len) - static_cast<long>(visible);
    for (long line = -history; line < static_cast<long>(visible); ++line) {
      std::size_t index = zero + static_cast<std::size_t>(static_cast<long>(visible) - 1 - line);
      if (index >= inner.size()) index -= inner.size();
      std::string text;
      for (const auto& cell : inner[index]["inner"]) {
        const std::string flags = cell["flags"];
        if (flags.find("WIDE_CHAR_SPACER") != std::string::npos &&
            flags.find("LEADING") == std::string::npos) {
          continue;
        }
        text += cell["c"].get<std::string>();
        if (!cell["extra"].is_null()) {
          for (const auto& z : cell["extra"]["zerowidth"]) text += z.get<std::string>();
        }
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      out.push_back(text);
    }
    return out;
  }

  // The screen rows only.
  std::vector<std::string> screen() const {
    auto all = rows();
    return {all.end() - static_cast<long>(term->screen_lines()), all.end()};
  }

  nlohmann::json cell_json(Point p) const { return nlohmann::json::parse(cell_to_json(term->grid()[p])); }
  Point cursor() const { return term->grid().cursor.point; }
};

}  // namespace marrowick_terminal::testing
