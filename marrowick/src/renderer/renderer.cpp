#include "renderer/renderer.hpp"

#include <algorithm>
#include <cstring>

#include <spdlog/spdlog.h>

namespace marrowick::renderer {

namespace {

constexpr std::size_t BATCH_MAX = 65536;

const char* TEXT_VS = R"(
layout(location = 0) in vec2 gridCoords;
layout(location = 1) in vec4 glyph;
layout(location = 2) in vec4 uv;
layout(location = 3) in vec4 textColor;
layout(location = 4) in vec4 backgroundColor;
out vec2 TexCoords;
flat out vec4 fg;
flat out vec4 bg;
uniform vec2 cellDim;
uniform vec4 projection;
uniform int renderingPass;
void main() {
  vec2 projectionOffset = projection.xy;
  vec2 projectionScale = projection.zw;
  vec2 position;
  position.x = (gl_VertexID == 0 || gl_VertexID == 1) ? 1. : 0.;
  position.y = (gl_VertexID == 0 || gl_VertexID == 3) ? 0. : 1.;
  vec2 cellPosition = cellDim * gridCoords;
  fg = vec4(textColor.rgb / 255.0, textColor.a);
  bg = backgroundColor / 255.0;
  float occupiedCells = 1.0;
  if (fg.a >= 2.0) {
    occupiedCells = 2.0;
    fg.a = fg.a - 2.0;
  }
  if (renderingPass == 0) {
    vec2 backgroundDim = cellDim;
    backgroundDim.x *= occupiedCells;
    vec2 finalPosition = cellPosition + backgroundDim * position;
    gl_Position = vec4(projectionOffset + projectionScale * finalPosition, 0.0, 1.0);
    TexCoords = vec2(0.0);
  } else {
    vec2 glyphSize = glyph.zw;
    vec2 glyphOffset = glyph.xy;
    glyphOffset.y = cellDim.y - glyphOffset.y;
    vec2 finalPosition = cellPosition + glyphSize * position + glyphOffset;
    gl_Position = vec4(projectionOffset + projectionScale * finalPosition, 0.0, 1.0);
    TexCoords = uv.xy + position * uv.zw;
  }
}
)";

const char* TEXT_FS = R"(
in vec2 TexCoords;
flat in vec4 fg;
flat in vec4 bg;
uniform int renderingPass;
uniform sampler2D mask;
layout(location = 0, index = 0) out vec4 color;
layout(location = 0, index = 1) out vec4 alphaMask;
void main() {
  if (renderingPass == 0) {
    if (bg.a == 0.0) discard;
    alphaMask = vec4(1.0);
    color = vec4(bg.rgb * bg.a, bg.a);
    return;
  }
  if (fg.a > 0.5) {
    color = texture(mask, TexCoords);
    alphaMask = vec4(color.a);
    if (color.a != 0.0) color.rgb = vec3(color.rgb / color.a);
    color.a = 1.0;
  } else {
    vec3 textColor = texture(mask, TexCoords).rgb;
    alphaMask = vec4(textColor, textColor.r);
    color = vec4(fg.rgb, 1.0);
  }
}
)";

const char* RECT_VS = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
flat out vec4 color;
void main() {
  color = aColor;
  gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

const char* RECT_FS = R"(
flat in vec4 color;
out vec4 FragColor;
void main() { FragColor = color; }
)";

#pragma pack(push, 1)
struct InstanceData {
  std::uint16_t column, row;
  std::int16_t left, top, width, height;
  float uv_left, uv_bottom, uv_width, uv_height;
  std::uint8_t r, g, b, flags;
  std::uint8_t bg_r, bg_g, bg_b, bg_a;
};
struct RectVertex {
  float x, y;
  std::uint8_t r, g, b, a;
};
#pragma pack(pop)
static_assert(sizeof(InstanceData) == 36);
static_assert(sizeof(RectVertex) == 12);

std::uint8_t alpha_byte(float a) {
  // NaN and out-of-range opacities never reach GL.
  if (!(a > 0)) return 0;
  return static_cast<std::uint8_t>(std::min(a * 255.0f, 255.0f));
}

}  // namespace

class Atlas {
 public:
  Atlas() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_2D, id_);
    std::vector<std::uint8_t> zero(static_cast<std::size_t>(ATLAS_SIZE) * ATLAS_SIZE * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, ATLAS_SIZE, ATLAS_SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~Atlas() { glDeleteTextures(1, &id_); }
  Atlas(const Atlas&) = delete;
  Atlas& operator=(const Atlas&) = delete;

  AtlasPacker::Result insert(const RasterizedGlyph& g, Glyph& out) {
    auto r = packer_.insert(g.width, g.height);
    if (auto* p = std::get_if<AtlasPacker::Place>(&r)) {
      const bool colored = g.format == BitmapFormat::Rgba;
      if (g.width > 0 && g.height > 0) {
        glBindTexture(GL_TEXTURE_2D, id_);
        glTexSubImage2D(GL_TEXTURE_2D, 0, p->x, p->y, g.width, g.height, colored ? GL_RGBA : GL_RGB,
                        GL_UNSIGNED_BYTE, g.buffer.data());
        glBindTexture(GL_TEXTURE_2D, 0);
      }
      const float s = static_cast<float>(ATLAS_SIZE);
      out = Glyph{id_,
                  colored,
                  static_cast<std::int16_t>(g.top),
                  static_cast<std::int16_t>(g.left),
                  static_cast<std::int16_t>(g.width),
                  static_cast<std::int16_t>(g.height),
                  static_cast<float>(p->y) / s,
                  static_cast<float>(p->x) / s,
                  static_cast<float>(g.width) / s,
                  static_cast<float>(g.height) / s};
    }
    return r;
  }
  void clear() { packer_.clear(); }
  GLuint id() const { return id_; }

 private:
  GLuint id_ = 0;
  AtlasPacker packer_;
};

class TextRenderer final : public GlyphLoader {
 public:
  static std::variant<std::unique_ptr<TextRenderer>, std::string> create() {
    spdlog::info("Using OpenGL 3.3 renderer");
    auto program = ShaderProgram::create(ShaderVersion::Glsl3, std::nullopt, TEXT_VS, TEXT_FS);
    if (auto* e = std::get_if<ShaderError>(&program)) return e->text();
    std::unique_ptr<TextRenderer> t(new TextRenderer(std::move(std::get<ShaderProgram>(program))));
    for (const char* name : {"projection", "cellDim", "renderingPass"}) {
      auto loc = t->program_.uniform(name);
      if (auto* e = std::get_if<ShaderError>(&loc)) return e->text();
    }
    t->u_projection_ = std::get<GLint>(t->program_.uniform("projection"));
    t->u_cell_dim_ = std::get<GLint>(t->program_.uniform("cellDim"));
    t->u_pass_ = std::get<GLint>(t->program_.uniform("renderingPass"));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC1_COLOR, GL_ONE_MINUS_SRC1_COLOR);
    glDepthMask(GL_FALSE);
    glGenVertexArrays(1, &t->vao_);
    glGenBuffers(1, &t->ebo_);
    glGenBuffers(1, &t->vbo_);
    glBindVertexArray(t->vao_);
    const GLuint indices[] = {0, 1, 3, 1, 2, 3};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, t->ebo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, t->vbo_);
    glBufferData(GL_ARRAY_BUFFER, BATCH_MAX * sizeof(InstanceData), nullptr, GL_STREAM_DRAW);
    const GLsizei stride = sizeof(InstanceData);
    auto attrib = [&](GLuint index, GLint count, GLenum type, std::size_t offset) {
      glVertexAttribPointer(index, count, type, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
      glEnableVertexAttribArray(index);
      glVertexAttribDivisor(index, 1);
    };
    attrib(0, 2, GL_UNSIGNED_SHORT, 0);
    attrib(1, 4, GL_SHORT, 4);
    attrib(2, 4, GL_FLOAT, 12);
    attrib(3, 4, GL_UNSIGNED_BYTE, 28);
    attrib(4, 4, GL_UNSIGNED_BYTE, 32);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    t->atlases_.push_back(std::make_unique<Atlas>());
    t->batch_.reserve(BATCH_MAX);
    return t;
  }
  ~TextRenderer() override {
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ebo_);
    glDeleteVertexArrays(1, &vao_);
  }

  Glyph load_glyph(const RasterizedGlyph& g) override {
    while (true) {
      Glyph out;
      auto r = atlases_[current_]->insert(g, out);
      if (std::holds_alternative<AtlasPacker::Place>(r)) return out;
      if (std::holds_alternative<AtlasPacker::TooLarge>(r)) {
        Glyph empty;
        empty.texture_id = atlases_[current_]->id();
        return empty;
      }
      ++current_;
      if (current_ == atlases_.size()) atlases_.push_back(std::make_unique<Atlas>());
    }
  }
  void clear() override {
    for (auto& a : atlases_) a->clear();
    current_ = 0;
  }

  void set_projection(const display::SizeInfo& s) {
    glUseProgram(program_.id());
    const auto w = static_cast<std::uint32_t>(s.width), h = static_cast<std::uint32_t>(s.height);
    const auto px = static_cast<std::uint32_t>(s.padding_x), py = static_cast<std::uint32_t>(s.padding_y);
    if (w >= 2 * px && h >= 2 * py && w > 2 * px && h > 2 * py) {
      glUniform4f(u_projection_, -1.0f, 1.0f, 2.0f / (s.width - 2 * s.padding_x),
                  -2.0f / (s.height - 2 * s.padding_y));
    }
    glUseProgram(0);
  }

  void begin(const display::SizeInfo& s) {
    glUseProgram(program_.id());
    glUniform2f(u_cell_dim_, s.cell_width, s.cell_height);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glActiveTexture(GL_TEXTURE0);
  }
  void end() {
    flush();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
  }

  void draw_cell(const display::RenderableCell& cell, GlyphCache& cache) {
    namespace fl = marrowick_terminal::flags;
    FaceKind face = FaceKind::Regular;
    const bool bold = cell.flags & fl::BOLD, italic = cell.flags & fl::ITALIC;
    if (bold && italic) face = FaceKind::BoldItalic;
    else if (bold) face = FaceKind::Bold;
    else if (italic) face = FaceKind::Italic;
    char32_t c = cell.character;
    if ((cell.flags & fl::HIDDEN) || c == U'\t') c = U' ';
    Glyph g = cache.get(c, face, *this, true);
    add(cell, g);
    if (cell.extra && !(cell.flags & fl::HIDDEN)) {
      for (char32_t z : cell.extra->zerowidth) {
        if (z == 0xFE0E || z == 0xFE0F) continue;
        add(cell, cache.get(z, face, *this, false));
      }
    }
  }

  std::size_t atlas_count() const { return atlases_.size(); }

 private:
  explicit TextRenderer(ShaderProgram program) : program_(std::move(program)) {}

  void add(const display::RenderableCell& cell, const Glyph& g) {
    namespace fl = marrowick_terminal::flags;
    if (!batch_.empty() && batch_texture_ != g.texture_id) flush();
    if (batch_.size() >= BATCH_MAX) flush();
    batch_texture_ = g.texture_id;
    std::uint8_t flags = (g.colored ? 1 : 0) | ((cell.flags & fl::WIDE_CHAR) ? 2 : 0);
    batch_.push_back(InstanceData{static_cast<std::uint16_t>(cell.column), static_cast<std::uint16_t>(cell.line),
                                  g.left, g.top, g.width, g.height, g.uv_left, g.uv_bottom, g.uv_width,
                                  g.uv_height, cell.fg.r, cell.fg.g, cell.fg.b, flags, cell.bg.r, cell.bg.g,
                                  cell.bg.b, alpha_byte(cell.bg_alpha)});
  }

  void flush() {
    if (batch_.empty()) return;
    glBindTexture(GL_TEXTURE_2D, batch_texture_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(batch_.size() * sizeof(InstanceData)), batch_.data());
    const auto n = static_cast<GLsizei>(batch_.size());
    glUniform1i(u_pass_, 0);
    glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr, n);
    glUniform1i(u_pass_, 1);
    glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr, n);
    batch_.clear();
  }

  ShaderProgram program_;
  GLint u_projection_ = -1, u_cell_dim_ = -1, u_pass_ = -1;
  GLuint vao_ = 0, vbo_ = 0, ebo_ = 0;
  std::vector<std::unique_ptr<Atlas>> atlases_;
  std::size_t current_ = 0;
  std::vector<InstanceData> batch_;
  GLuint batch_texture_ = 0;
};

class RectRenderer {
 public:
  static std::variant<std::unique_ptr<RectRenderer>, std::string> create() {
    auto program = ShaderProgram::create(ShaderVersion::Glsl3, std::nullopt, RECT_VS, RECT_FS);
    if (auto* e = std::get_if<ShaderError>(&program)) return e->text();
    std::unique_ptr<RectRenderer> r(new RectRenderer(std::move(std::get<ShaderProgram>(program))));
    glGenVertexArrays(1, &r->vao_);
    glGenBuffers(1, &r->vbo_);
    glBindVertexArray(r->vao_);
    glBindBuffer(GL_ARRAY_BUFFER, r->vbo_);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(RectVertex), nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(RectVertex), reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(1);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return r;
  }
  ~RectRenderer() {
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
  }

  void draw(const display::SizeInfo& s, const std::vector<KindedRect>& rects) {
    const float hw = s.width / 2, hh = s.height / 2;
    std::vector<RectVertex> verts;
    verts.reserve(rects.size() * 6);
    // Decorations first, plain rectangles (cursor, bell) over them.
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& kr : rects) {
        if ((kr.kind == RectKind::Normal) != (pass == 1)) continue;
        const auto& r = kr.rect;
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) {
          continue;
        }
        const float X = r.x / hw - 1, Y = 1 - r.y / hh, W = r.width / hw, H = r.height / hh;
        const std::uint8_t a = alpha_byte(r.alpha);
        const RectVertex v[6] = {{X, Y, r.color.r, r.color.g, r.color.b, a},
                                 {X, Y - H, r.color.r, r.color.g, r.color.b, a},
                                 {X + W, Y, r.color.r, r.color.g, r.color.b, a},
                                 {X + W, Y, r.color.r, r.color.g, r.color.b, a},
                                 {X + W, Y - H, r.color.r, r.color.g, r.color.b, a},
                                 {X, Y - H, r.color.r, r.color.g, r.color.b, a}};
        verts.insert(verts.end(), v, v + 6);
      }
    }
    if (verts.empty()) return;
    glUseProgram(program_.id());
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(RectVertex)), verts.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
  }

 private:
  explicit RectRenderer(ShaderProgram p) : program_(std::move(p)) {}
  ShaderProgram program_;
  GLuint vao_ = 0, vbo_ = 0;
};

std::variant<std::string, std::string> gl_get_string(GLenum id, const char* description) {
  const GLubyte* s = glGetString(id);
  GLenum err = glGetError();
  if (err == GL_NO_ERROR && s) return std::variant<std::string, std::string>(std::in_place_index<0>, reinterpret_cast<const char*>(s));
  if (err == GL_INVALID_ENUM) {
    return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                  std::string("OpenGL error requesting ") + description + ": invalid enum");
  }
  return std::variant<std::string, std::string>(
      std::in_place_index<1>, "OpenGL error " + std::to_string(err) + " requesting " + description);
}

bool prefers_glsl3(std::string_view v) { return v >= std::string_view("3.3"); }

std::optional<std::string_view> gpu_reset_kind(GLenum status) {
  switch (status) {
    case GL_NO_ERROR: return std::nullopt;
    case GL_GUILTY_CONTEXT_RESET: return "guilty";
    case GL_INNOCENT_CONTEXT_RESET: return "innocent";
    case GL_UNKNOWN_CONTEXT_RESET: return "unknown";
    default: return "invalid";
  }
}

bool Renderer::check_context_reset() {
  if (!robustness_) return false;
  const auto kind = gpu_reset_kind(epoxy_gl_version() >= 45 ? glGetGraphicsResetStatus() : glGetGraphicsResetStatusARB());
  if (!kind) return false;
  spdlog::info("GPU reset ({})", *kind);
  return true;
}

std::variant<std::unique_ptr<Renderer>, std::string> Renderer::create(
    std::optional<marrowick_config::RendererPreference> preference) {
  auto shader_version = gl_get_string(GL_SHADING_LANGUAGE_VERSION, "shader version");
  if (shader_version.index() == 1) return std::get<1>(shader_version);
  auto version = gl_get_string(GL_VERSION, "OpenGL version");
  if (version.index() == 1) return std::get<1>(version);
  auto name = gl_get_string(GL_RENDERER, "renderer version");
  if (name.index() == 1) return std::get<1>(name);
  spdlog::info("Running on {}", std::get<0>(name));
  spdlog::info("OpenGL version {}, shader_version {}", std::get<0>(version), std::get<0>(shader_version));
  bool robustness = false;
  if (epoxy_has_gl_extension("GL_KHR_robustness") || epoxy_has_gl_extension("GL_ARB_robustness")) {
    GLint strategy = 0;
    glGetIntegerv(GL_RESET_NOTIFICATION_STRATEGY, &strategy);
    robustness = strategy == GL_LOSE_CONTEXT_ON_RESET;
  }
  spdlog::info(robustness ? "GPU reset notifications are enabled" : "GPU reset notifications are disabled");
  const bool glsl3 = preference ? *preference == marrowick_config::RendererPreference::Glsl3
                                : prefers_glsl3(std::get<0>(shader_version));
  if (!glsl3) {
    // Only the desktop GLSL 3.30 pipeline is built; an ES 2.0 context cannot run it.
    if (!prefers_glsl3(std::get<0>(shader_version))) return std::string("OpenGL ES 2.0 renderer is not available");
    spdlog::info("Using OpenGL ES 2.0 renderer preference with the OpenGL 3.3 pipeline");
  }
  std::unique_ptr<Renderer> r(new Renderer());
  r->renderer_name_ = std::get<0>(name);
  r->robustness_ = robustness;
  auto text = TextRenderer::create();
  if (auto* e = std::get_if<std::string>(&text)) return *e;
  r->text_ = std::move(std::get<0>(text));
  auto rects = RectRenderer::create();
  if (auto* e = std::get_if<std::string>(&rects)) return *e;
  r->rects_ = std::move(std::get<0>(rects));
  return r;
}

Renderer::~Renderer() = default;

void Renderer::clear(display::Rgb c, float alpha) {
  if (!(alpha >= 0)) alpha = 1;
  alpha = std::min(alpha, 1.0f);
  glClearColor(std::min(c.r / 255.0f, 1.0f) * alpha, std::min(c.g / 255.0f, 1.0f) * alpha,
               std::min(c.b / 255.0f, 1.0f) * alpha, alpha);
  glClear(GL_COLOR_BUFFER_BIT);
}

void Renderer::set_viewport(const display::SizeInfo& s) {
  const auto px = static_cast<GLint>(s.padding_x), py = static_cast<GLint>(s.padding_y);
  glViewport(px, py, static_cast<GLint>(s.width) - 2 * px, static_cast<GLint>(s.height) - 2 * py);
}

void Renderer::resize(const display::SizeInfo& s) {
  set_viewport(s);
  text_->set_projection(s);
}

void Renderer::draw_cells(const display::SizeInfo& size, GlyphCache& cache,
                          std::span<const display::RenderableCell> cells, RenderLines& lines) {
  text_->begin(size);
  for (const auto& c : cells) {
    lines.update(c);
    text_->draw_cell(c, cache);
  }
  text_->end();
}

void Renderer::draw_string(std::size_t line, std::size_t column, display::Rgb fg, display::Rgb bg,
                           std::u32string_view text, const display::SizeInfo& size, GlyphCache& cache) {
  text_->begin(size);
  std::size_t col = column;
  for (char32_t c : text) {
    display::RenderableCell cell;
    cell.line = line;
    cell.column = col++;
    cell.character = c;
    cell.fg = fg;
    cell.bg = bg;
    cell.bg_alpha = 1;
    text_->draw_cell(cell, cache);
  }
  text_->end();
}

void Renderer::draw_rects(const display::SizeInfo& size, std::vector<KindedRect> rects) {
  if (rects.empty()) return;
  glViewport(0, 0, static_cast<GLint>(size.width), static_cast<GLint>(size.height));
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE);
  rects_->draw(size, rects);
  glBlendFunc(GL_SRC1_COLOR, GL_ONE_MINUS_SRC1_COLOR);
  set_viewport(size);
}

GlyphLoader& Renderer::loader() { return *text_; }

}  // namespace marrowick::renderer
