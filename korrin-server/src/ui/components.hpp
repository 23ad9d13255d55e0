// Plugin UI components (text, ribbon, nested list, table) drawn as ordinary
// terminal output in the colours of the pane's theme.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/style.hpp"
#include "panes/grid.hpp"
#include "result.hpp"

namespace korrin::ui {

struct Text {
  std::string text;
  std::vector<std::vector<size_t>> indices;
  bool selected = false;
  bool opaque = false;
};

struct NestedListItem {
  Text text;
  size_t indentation_level = 0;
};

using Coordinates = panes::UiComponentRequest::Coordinates;

// Removes the emphasis levels ("...$...$") from the front of a parameter.
std::vector<std::vector<size_t>> parse_indices(std::string& param);
// Comma-separated byte values to text; none when a piece is not a byte.
std::optional<std::string> parse_text(std::string_view bytes);
std::optional<Text> parse_text_param(std::string_view param);
std::vector<Text> parse_text_params(const std::vector<std::string>& params);
std::vector<NestedListItem> parse_nested_list_items(const std::vector<std::string>& params);

// The styled characters and the display width they took.
std::pair<std::string, size_t> stringify_text(const Text& text, std::optional<size_t> left_padding,
                                              std::optional<size_t> width, const StyleDeclaration& declaration,
                                              const Styling& colors, panes::CharacterStyles base);

std::string text(const Text& t, const Styling& colors, const std::optional<Coordinates>& at);
std::string ribbon(const Text& t, const Styling& colors, bool arrow_fonts, const std::optional<Coordinates>& at);
std::string nested_list(const std::vector<NestedListItem>& items, const Styling& colors,
                        const std::optional<Coordinates>& at);
std::string table(size_t columns, const std::vector<Text>& cells, const Styling& colors,
                  const std::optional<Coordinates>& at);

// The whole component; errors carry the texts plugins are shown in the log.
Result<std::string> render_ui_component(const panes::UiComponentRequest& request, const Style& style,
                                        bool arrow_fonts);
// The renderer handed to every grid: errors are logged, nothing is drawn.
panes::UiComponentRenderer ui_component_renderer();

}  // namespace korrin::ui
