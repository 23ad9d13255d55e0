// One render for all clients: what every client is sent, gathered while the
// tabs draw, then written out as one self-contained VT string per client.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/permissions.hpp"
#include "output/floating_panes_stack.hpp"
#include "pane_size.hpp"
#include "panes/link_handler.hpp"
#include "panes/output_types.hpp"
#include "panes/sixel.hpp"
#include "panes/terminal_character.hpp"
#include "result.hpp"

namespace korrin::output {

using ClientId = std::uint16_t;
using panes::CharacterChunk;
using panes::CharacterStyles;
using panes::SixelImageChunk;
using panes::TerminalCharacter;

class Output {
 public:
  // An output that carries only instructions: its own empty image store and
  // an unknown cell size.
  Output();
  Output(panes::SharedImageStore image_store, panes::SharedCellSize cell_size, bool styled_underlines,
         bool osc8_hyperlinks);

  // Registers the clients of one tab's render (replacing their chunk lists)
  // with the link handler and floating stack for what is added next.
  void add_clients(const std::set<ClientId>& clients, std::shared_ptr<panes::LinkHandler> link_handler,
                   std::optional<FloatingPanesStack> floating_panes_stack);
  Status add_character_chunks_to_client(ClientId client, std::vector<CharacterChunk> chunks,
                                        std::optional<size_t> z_index);
  void add_sixel_image_chunks_to_client(ClientId client, std::vector<SixelImageChunk> chunks,
                                        std::optional<size_t> z_index);
  template <class Clients>
  void add_pre_vte_instruction_to_multiple_clients(const Clients& clients, const std::string& text) {
    for (ClientId c : clients) pre_vte_instructions[c].push_back(text);
  }
  void add_pre_vte_instruction_to_client(ClientId client, const std::string& text) {
    pre_vte_instructions[client].push_back(text);
  }
  void add_post_vte_instruction_to_client(ClientId client, const std::string& text) {
    post_vte_instructions[client].push_back(text);
  }
  bool has_pending_output() const;
  bool is_registered(ClientId client) const { return character_chunks.count(client) != 0; }

  Result<std::map<ClientId, std::string>> serialize();
  // For a client whose terminal has its own size (a watcher).
  Result<std::map<ClientId, std::string>> serialize_with_size_constraints(Size client_size, Size screen_size);

  std::optional<std::pair<size_t, size_t>> cursor_position;  // column, row
  std::optional<FloatingPanesStack> floating_panes_stack;
  std::map<ClientId, std::vector<std::string>> pre_vte_instructions;
  std::map<ClientId, std::vector<std::string>> post_vte_instructions;
  std::map<ClientId, std::vector<CharacterChunk>> character_chunks;
  std::map<ClientId, std::vector<SixelImageChunk>> sixel_chunks;
  panes::SharedImageStore sixel_image_store;
  panes::SharedCellSize character_cell_size;
  PaneRenderReport pane_render_report;
  std::shared_ptr<panes::LinkHandler> link_handler;
  bool styled_underlines = false;
  bool osc8_hyperlinks = false;
  bool collect_ansi_contents = false;

 private:
  Result<std::map<ClientId, std::string>> serialize_all(std::optional<Size> constraint,
                                                        std::optional<Size> screen_size);
};

// The body of one client's string: chunks, then image regions.
Result<std::string> serialize_chunks(const std::vector<CharacterChunk>& chunks,
                                     const std::vector<SixelImageChunk>* images, panes::LinkHandler* link_handler,
                                     panes::SixelImageStore* image_store, bool styled_underlines,
                                     bool osc8_hyperlinks, std::optional<Size> size_constraint);

// Cursor move to a 0-based column and row, with an attribute reset.
void vte_goto_instruction(size_t x, size_t y, std::string& out);

// Appends what turns the terminal from `current` to `next` and makes
// `current` follow.
void write_changed_styles(CharacterStyles& current, const CharacterStyles& next,
                          const panes::PaletteChanges* palette_overrides, panes::LinkHandler* link_handler,
                          bool osc8_hyperlinks, std::string& out);

// The style state right after a cursor move: nothing known.
CharacterStyles unknown_styles(bool styled_underlines);

// Rows as styled text lines, each preceded by LF CR (used to save a pane's
// contents).
std::string serialize_rows(const std::vector<panes::Row>& rows, bool styled_underlines,
                           std::optional<Size> size_constraint);

}  // namespace korrin::output
