#include "marrowick_terminal/event.hpp"

#include <fmt/format.h>

namespace marrowick_terminal::event {
namespace {

const char* clipboard_name(ClipboardType t) { return t == ClipboardType::Clipboard ? "Clipboard" : "Selection"; }

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

std::string event_text(const Event& e) {
  return std::visit(
      Overloaded{
          [](const MouseCursorDirty&) -> std::string { return "MouseCursorDirty"; },
          [](const Title& t) -> std::string { return fmt::format("Title({})", t.title); },
          [](const ResetTitle&) -> std::string { return "ResetTitle"; },
          [](const ClipboardStore& c) -> std::string {
            return fmt::format("ClipboardStore({}, {})", clipboard_name(c.type), c.text);
          },
          [](const ClipboardLoad& c) -> std::string { return fmt::format("ClipboardLoad({})", clipboard_name(c.type)); },
          [](const ColorRequest& c) -> std::string { return fmt::format("ColorRequest({})", c.index); },
          [](const PtyWrite& w) -> std::string { return fmt::format("PtyWrite({})", w.text); },
          [](const TextAreaSizeRequest&) -> std::string { return "TextAreaSizeRequest"; },
          [](const CursorBlinkingChange&) -> std::string { return "CursorBlinkingChange"; },
          [](const Wakeup&) -> std::string { return "Wakeup"; },
          [](const Bell&) -> std::string { return "Bell"; },
          [](const Exit&) -> std::string { return "Exit"; },
          [](const ChildExit& c) -> std::string { return fmt::format("ChildExit({})", c.status); },
      },
      e);
}

}  // namespace marrowick_terminal::event
