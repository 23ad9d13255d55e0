// One grid cell and the SGR attributes it carries.
#pragma once

#include <cstdint>
#include <string>

namespace korrin::panes {

class CsiParams;

enum class AnsiKind : uint8_t { Absent = 0, Set, Reset, Named, Rgb, Indexed, Underline };
enum class UnderlineKind : uint8_t { Plain = 0, Double, Curly, Dotted, Dashed };

// One colour or attribute code in four bytes; kind Absent stands for "not
// specified" so that a style can be partial.
struct AnsiCode {
  AnsiKind kind = AnsiKind::Absent;
  uint8_t a = 0, b = 0, c = 0;

  static constexpr AnsiCode set() { return {AnsiKind::Set, 0, 0, 0}; }
  static constexpr AnsiCode reset() { return {AnsiKind::Reset, 0, 0, 0}; }
  static constexpr AnsiCode named(uint8_t n) { return {AnsiKind::Named, n, 0, 0}; }
  static constexpr AnsiCode rgb(uint8_t r, uint8_t g, uint8_t b) { return {AnsiKind::Rgb, r, g, b}; }
  static constexpr AnsiCode indexed(uint8_t i) { return {AnsiKind::Indexed, i, 0, 0}; }
  static constexpr AnsiCode underline(UnderlineKind k = UnderlineKind::Plain) {
    return {AnsiKind::Underline, static_cast<uint8_t>(k), 0, 0};
  }

  bool present() const { return kind != AnsiKind::Absent; }
  bool is_reset_or_absent() const { return kind == AnsiKind::Absent || kind == AnsiKind::Reset; }
  UnderlineKind underline_kind() const { return static_cast<UnderlineKind>(a); }
  friend bool operator==(const AnsiCode& x, const AnsiCode& y) {
    if (x.kind != y.kind) return false;
    switch (x.kind) {
      case AnsiKind::Named:
      case AnsiKind::Indexed:
      case AnsiKind::Underline: return x.a == y.a;
      case AnsiKind::Rgb: return x.a == y.a && x.b == y.b && x.c == y.c;
      default: return true;
    }
  }
};

enum class LinkState : uint8_t { Absent = 0, Open, Close };

// Keys are 32 bits wide and handed out without reuse, so a cell that still
// refers to an old link never picks up a newer link's target.
struct LinkMark {
  LinkState state = LinkState::Absent;
  uint32_t key = 0;
  static LinkMark open(uint32_t k) { return {LinkState::Open, k}; }
  static LinkMark close() { return {LinkState::Close, 0}; }
  friend bool operator==(const LinkMark& x, const LinkMark& y) {
    return x.state == y.state && (x.state != LinkState::Open || x.key == y.key);
  }
};

struct CharacterStyles {
  AnsiCode fg, bg, ul_color, strike, hidden, reverse, blink_slow, blink_fast, underline, bold,
      dim, italic;
  LinkMark link;
  bool styled_underlines = false;

  static const CharacterStyles& reset_styles();
  static CharacterStyles make_reset(bool styled_underlines);

  // Sets all twelve attributes to Reset.
  void reset_attributes();
  void add_style_from_ansi_params(const CsiParams& params);
  void write_sgr(std::string& out) const;
  std::string to_sgr() const {
    std::string s;
    write_sgr(s);
    return s;
  }
  friend bool operator==(const CharacterStyles& x, const CharacterStyles& y);
};

// Shared immutable styles with a non-atomic count: cells are only touched on
// the screen thread. The empty handle stands for the reset styles, so cells
// with default styling cost no allocation.
class RcCharacterStyles {
 public:
  RcCharacterStyles() = default;
  explicit RcCharacterStyles(const CharacterStyles& value) { assign(value); }
  RcCharacterStyles(const RcCharacterStyles& o) : node_(o.node_) {
    if (node_) ++node_->refs;
  }
  RcCharacterStyles(RcCharacterStyles&& o) noexcept : node_(o.node_) { o.node_ = nullptr; }
  RcCharacterStyles& operator=(const RcCharacterStyles& o) {
    if (o.node_) ++o.node_->refs;
    release();
    node_ = o.node_;
    return *this;
  }
  RcCharacterStyles& operator=(RcCharacterStyles&& o) noexcept {
    if (this != &o) {
      release();
      node_ = o.node_;
      o.node_ = nullptr;
    }
    return *this;
  }
  ~RcCharacterStyles() { release(); }

  const CharacterStyles& get() const { return node_ ? node_->value : CharacterStyles::reset_styles(); }
  const CharacterStyles* operator->() const { return &get(); }
  bool empty() const { return node_ == nullptr; }
  bool same_handle(const RcCharacterStyles& o) const { return node_ == o.node_; }

  template <class Change>
  void update(Change&& change) {
    CharacterStyles v = get();
    change(v);
    assign(v);
  }
  void update_background(AnsiCode bg) {
    update([&](CharacterStyles& s) { s.bg = bg; });
  }
  void update_link(LinkMark mark) {
    update([&](CharacterStyles& s) { s.link = mark; });
  }

  void write_sgr(std::string& out) const { get().write_sgr(out); }

 private:
  struct Node {
    uint32_t refs;
    CharacterStyles value;
  };
  void assign(const CharacterStyles& v);
  void release() {
    if (node_ && --node_->refs == 0) delete node_;
    node_ = nullptr;
  }
  Node* node_ = nullptr;
};

// Width in cells that a printed character takes.
uint8_t character_width(char32_t c);
// Width used when mapping text offsets to columns: controls count 1, NUL 0.
uint8_t display_width(char32_t c);

struct TerminalCharacter {
  char32_t character = U' ';
  uint8_t width = 1;
  RcCharacterStyles styles;

  static TerminalCharacter empty() { return {}; }
  static TerminalCharacter blank(const RcCharacterStyles& s) { return {U' ', 1, s}; }
  static TerminalCharacter of(char32_t c, const RcCharacterStyles& s) {
    return {c, character_width(c), s};
  }
  // A space without a background of its own: trimmed at line ends.
  bool is_plain_blank() const { return character == U' ' && styles->bg.is_reset_or_absent(); }
};

void append_utf8(std::string& out, char32_t c);

}  // namespace korrin::panes
