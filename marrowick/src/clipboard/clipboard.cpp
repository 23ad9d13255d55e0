#include "clipboard/clipboard.hpp"

#include <cstdlib>

#include <spdlog/spdlog.h>

namespace marrowick::clipboard {

using marrowick_terminal::ClipboardType;

Clipboard::Clipboard(std::unique_ptr<X11Selections> system) : system_(std::move(system)) {}

Clipboard Clipboard::from_environment() {
  const char* display = std::getenv("DISPLAY");
  auto system = display && *display ? X11Selections::open(display, READ_TIMEOUT) : nullptr;
  if (!system) spdlog::warn("[marrowick::clipboard] no display reachable; copy and paste stay inside this program");
  return Clipboard(std::move(system));
}

void Clipboard::store(ClipboardType type, std::string text) {
  if (!system_) {
    (type == ClipboardType::Clipboard ? local_clipboard_ : local_selection_) = std::move(text);
    return;
  }
  const auto which = type == ClipboardType::Clipboard ? Selection::Clipboard : Selection::Primary;
  const auto result = system_->set(which, std::move(text));
  if (const auto* e = std::get_if<SelectionError>(&result)) {
    spdlog::warn("[marrowick::clipboard] Unable to store text in clipboard: {}", e->text);
  }
}

std::string Clipboard::load(ClipboardType type) {
  if (!system_) return type == ClipboardType::Clipboard ? local_clipboard_ : local_selection_;
  const auto which = type == ClipboardType::Clipboard ? Selection::Clipboard : Selection::Primary;
  Loaded loaded = system_->get(which);
  if (auto* e = std::get_if<SelectionError>(&loaded)) {
    spdlog::debug("[marrowick::clipboard] Unable to load text from clipboard: {}", e->text);
    return {};
  }
  return std::move(std::get<std::string>(loaded));
}

}  // namespace marrowick::clipboard
