#include "renderer/graphics_renderer.hpp"

#include <algorithm>
#include <set>

#include <spdlog/spdlog.h>

namespace marrowick::renderer {

namespace gr = marrowick_terminal::graphics;

namespace {
const char* VS = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
out vec2 uv;
void main() {
  uv = aUv;
  gl_Position = vec4(aPos, 0.0, 1.0);
}
)";
const char* FS = R"(
in vec2 uv;
uniform sampler2D image;
out vec4 FragColor;
void main() { FragColor = texture(image, uv); }
)";
}  // namespace

std::variant<std::unique_ptr<GraphicsRenderer>, std::string> GraphicsRenderer::create(std::size_t max_bytes) {
  auto program = ShaderProgram::create(ShaderVersion::Glsl3, std::nullopt, VS, FS);
  if (auto* e = std::get_if<ShaderError>(&program)) return e->text();
  std::unique_ptr<GraphicsRenderer> g(new GraphicsRenderer(std::move(std::get<ShaderProgram>(program))));
  g->max_bytes_ = max_bytes;
  glGenVertexArrays(1, &g->vao_);
  glGenBuffers(1, &g->vbo_);
  glBindVertexArray(g->vao_);
  glBindBuffer(GL_ARRAY_BUFFER, g->vbo_);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
  glEnableVertexAttribArray(1);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return g;
}

GraphicsRenderer::~GraphicsRenderer() {
  for (auto& [id, t] : textures_) glDeleteTextures(1, &t.name);
  glDeleteBuffers(1, &vbo_);
  glDeleteVertexArrays(1, &vao_);
}

void GraphicsRenderer::remove(gr::GraphicId id) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  bytes_ -= it->second.bytes();
  glDeleteTextures(1, &it->second.name);
  textures_.erase(it);
}

void GraphicsRenderer::apply(gr::UpdateQueues queues, const display::SizeInfo& size) {
  const std::set<gr::GraphicId> removed(queues.remove_queue.begin(), queues.remove_queue.end());
  for (auto id : queues.remove_queue) remove(id);
  for (auto& g : queues.pending) {
    // An image whose every piece went before it was ever shown needs no texture.
    if (removed.count(g.id)) continue;
    if (g.width == 0 || g.height == 0 || g.pixels.size() < g.width * g.height * g.bytes_per_pixel()) continue;
    if (g.width > 16384 || g.height > 16384) continue;
    remove(g.id);
    Texture t;
    glGenTextures(1, &t.name);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(g.width), static_cast<GLsizei>(g.height), 0,
                 g.color_type == gr::ColorType::Rgb ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, g.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    t.cell_height = size.cell_height;
    t.cell_width = size.cell_width;
    t.width = static_cast<std::uint32_t>(g.width);
    t.height = static_cast<std::uint32_t>(g.height);
    bytes_ += t.bytes();
    textures_[g.id] = t;
    std::vector<std::uint8_t>().swap(g.pixels);
  }
  while (!textures_.empty() && (textures_.size() > MAX_TEXTURES || bytes_ > max_bytes_)) {
    remove(textures_.begin()->first);
  }
  for (const auto& c : queues.clear_subregions) {
    auto it = textures_.find(c.id);
    if (it == textures_.end()) continue;
    const auto& t = it->second;
    if (c.x >= t.width || c.y >= t.height) continue;
    const auto w = std::min<std::uint32_t>(t.width - c.x, static_cast<std::uint32_t>(t.cell_width));
    const auto h = std::min<std::uint32_t>(t.height - c.y, static_cast<std::uint32_t>(t.cell_height));
    std::vector<std::uint8_t> zero(static_cast<std::size_t>(w) * h * 4, 0);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, c.x, c.y, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA,
                    GL_UNSIGNED_BYTE, zero.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

void GraphicsRenderer::draw(std::span<const display::RenderableCell> cells, const display::SizeInfo& s) {
  struct Anchor {
    std::size_t column, line;
    std::uint16_t ox, oy;
  };
  std::map<gr::GraphicId, Anchor> list;
  for (const auto& c : cells) {
    if (!c.extra) continue;
    for (const auto& p : c.extra->graphics) list.emplace(p.id, Anchor{c.column, c.line, p.offset_x, p.offset_y});
  }
  if (list.empty()) return;
  glViewport(0, 0, static_cast<GLint>(s.width), static_cast<GLint>(s.height));
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE);
  glUseProgram(program_.id());
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glActiveTexture(GL_TEXTURE0);
  const float hw = s.width / 2, hh = s.height / 2;
  for (const auto& [id, a] : list) {
    auto it = textures_.find(id);
    if (it == textures_.end()) continue;
    const auto& t = it->second;
    const float k = s.cell_height / t.cell_height;
    const float x0 = s.padding_x + static_cast<float>(a.column) * s.cell_width - k * a.ox;
    const float y0 = s.padding_y + static_cast<float>(a.line) * s.cell_height - k * a.oy;
    const float x1 = x0 + k * static_cast<float>(t.width), y1 = y0 + k * static_cast<float>(t.height);
    const float X0 = x0 / hw - 1, X1 = x1 / hw - 1, Y0 = 1 - y0 / hh, Y1 = 1 - y1 / hh;
    const float v[] = {X0, Y0, 0, 0, X0, Y1, 0, 1, X1, Y0, 1, 0, X0, Y1, 0, 1, X1, Y1, 1, 1, X1, Y0, 1, 0};
    glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  glBlendFunc(GL_SRC1_COLOR, GL_ONE_MINUS_SRC1_COLOR);
  glViewport(static_cast<GLint>(s.padding_x), static_cast<GLint>(s.padding_y),
             static_cast<GLint>(s.width) - 2 * static_cast<GLint>(s.padding_x),
             static_cast<GLint>(s.height) - 2 * static_cast<GLint>(s.padding_y));
}

}  // namespace marrowick::renderer
