#include "renderer/rasterizer.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <spdlog/spdlog.h>

namespace marrowick::renderer {

namespace {
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// The largest bitmap a glyph may have; anything bigger is a broken font.
constexpr int MAX_GLYPH_SIDE = 4096;
}  // namespace

struct Rasterizer::Impl {
  FT_Library library = nullptr;
  struct Face {
    std::string file;
    int index = 0;
    FT_Face face = nullptr;
    float size = 0;
  };
  std::vector<Face> faces;
  std::map<std::pair<std::string, int>, FontKey> by_file;
  std::map<char32_t, std::optional<FontKey>> fallback;

  ~Impl() {
    for (auto& f : faces) FT_Done_Face(f.face);
    if (library) FT_Done_FreeType(library);
  }

  bool set_size(Face& f, float size) {
    if (f.size == size) return true;
    if (FT_IS_SCALABLE(f.face)) {
      if (FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(size * 64), 96, 96) != 0) return false;
    } else if (f.face->num_fixed_sizes > 0) {
      FT_Select_Size(f.face, 0);
    }
    f.size = size;
    return true;
  }

  std::variant<FontKey, std::string> open(const std::string& file, int index) {
    auto it = by_file.find({file, index});
    if (it != by_file.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &face) != 0) return "Unable to open font file " + file;
    faces.push_back(Face{file, index, face, 0});
    auto key = static_cast<FontKey>(faces.size() - 1);
    by_file[{file, index}] = key;
    return key;
  }

  // fontconfig's best match, and whether it carries the requested family.
  std::optional<std::pair<std::string, int>> match(const FontDesc& desc, bool& substituted,
                                                   std::optional<char32_t> needs = std::nullopt) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(desc.family.c_str()));
    if (desc.style) {
      FcPatternAddString(pat, FC_STYLE, reinterpret_cast<const FcChar8*>(desc.style->c_str()));
    } else {
      FcPatternAddInteger(pat, FC_WEIGHT, desc.weight == Weight::Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pat, FC_SLANT, desc.slant == Slant::Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    }
    if (needs) {
      FcCharSet* cs = FcCharSetCreate();
      FcCharSetAddChar(cs, static_cast<FcChar32>(*needs));
      FcPatternAddCharSet(pat, FC_CHARSET, cs);
      FcCharSetDestroy(cs);
    }
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* found = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!found) return std::nullopt;
    FcChar8* file = nullptr;
    int index = 0;
    std::optional<std::pair<std::string, int>> out;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(found, FC_INDEX, 0, &index);
      out = std::pair{std::string(reinterpret_cast<char*>(file)), index};
    }
    substituted = true;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
      if (lower(reinterpret_cast<char*>(family)) == lower(desc.family)) substituted = false;
    }
    if (needs) {
      FcCharSet* cs = nullptr;
      if (FcPatternGetCharSet(found, FC_CHARSET, 0, &cs) != FcResultMatch ||
          !FcCharSetHasChar(cs, static_cast<FcChar32>(*needs))) {
        out.reset();
      }
    }
    FcPatternDestroy(found);
    return out;
  }
};

std::variant<std::unique_ptr<Rasterizer>, std::string> Rasterizer::create() {
  std::unique_ptr<Rasterizer> r(new Rasterizer());
  r->impl_ = std::make_unique<Impl>();
  if (FT_Init_FreeType(&r->impl_->library) != 0) return std::string("Unable to initialise FreeType");
  if (!FcInit()) return std::string("Unable to initialise fontconfig");
  return r;
}

Rasterizer::~Rasterizer() = default;

std::variant<FontKey, std::string> Rasterizer::load_font(const FontDesc& desc, float size) {
  bool substituted = false;
  auto m = impl_->match(desc, substituted);
  // A family this system lacks would silently become some proportional
  // face; the generic monospace family is the better stand-in.
  if (m && substituted && lower(desc.family) != "monospace") {
    spdlog::info("Font family \"{}\" is not installed; using \"monospace\"", desc.family);
    FontDesc mono = desc;
    mono.family = "monospace";
    m = impl_->match(mono, substituted);
  }
  if (!m) return "Unable to find a font for family \"" + desc.family + "\"";
  auto key = impl_->open(m->first, m->second);
  if (auto* k = std::get_if<FontKey>(&key)) {
    if (!impl_->set_size(impl_->faces[*k], size)) return "Unable to set the font size";
  }
  return key;
}

std::variant<Metrics, std::string> Rasterizer::metrics(FontKey key, float size) {
  if (key >= impl_->faces.size()) return std::string("Unknown font");
  auto& f = impl_->faces[key];
  if (!impl_->set_size(f, size)) return std::string("Unable to set the font size");
  FT_Face face = f.face;
  Metrics m;
  const auto& sm = face->size->metrics;
  m.line_height = static_cast<double>(sm.height) / 64.0;
  m.descent = static_cast<float>(sm.descender) / 64.0f;
  FT_UInt index = FT_Get_Char_Index(face, 'm');
  if (index && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) {
    m.average_advance = static_cast<double>(face->glyph->advance.x) / 64.0;
  } else {
    m.average_advance = static_cast<double>(sm.max_advance) / 64.0;
  }
  if (FT_IS_SCALABLE(face)) {
    auto scale = [&](FT_Short v) { return static_cast<float>(FT_MulFix(v, sm.y_scale)) / 64.0f; };
    m.underline_position = scale(face->underline_position);
    m.underline_thickness = scale(face->underline_thickness);
  } else {
    m.underline_position = m.descent / 2;
    m.underline_thickness = 1;
  }
  m.strikeout_thickness = m.underline_thickness;
  m.strikeout_position = static_cast<float>(sm.ascender) / 64.0f / 3.0f;
  return m;
}

std::variant<RasterizedGlyph, RasterError> Rasterizer::get_glyph(char32_t c, FontKey key, float size) {
  if (key >= impl_->faces.size()) return RasterError{"Unknown font", false, std::nullopt};
  FontKey use = key;
  FT_UInt index = FT_Get_Char_Index(impl_->faces[key].face, c);
  bool missing = false;
  if (index == 0 && c != 0) {
    // Another installed face may have it (CJK, symbols).
    auto it = impl_->fallback.find(c);
    if (it == impl_->fallback.end()) {
      bool substituted = false;
      std::optional<FontKey> fk;
      if (auto m = impl_->match(FontDesc{"monospace", std::nullopt, Slant::Normal, Weight::Normal}, substituted, c)) {
        if (auto k = impl_->open(m->first, m->second); std::holds_alternative<FontKey>(k)) fk = std::get<FontKey>(k);
      }
      it = impl_->fallback.emplace(c, fk).first;
    }
    if (it->second) {
      use = *it->second;
      index = FT_Get_Char_Index(impl_->faces[use].face, c);
    }
    if (index == 0) missing = true;
  }
  auto& f = impl_->faces[use];
  if (!impl_->set_size(f, size)) return RasterError{"Unable to set the font size", false, std::nullopt};
  FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;
  if (FT_HAS_COLOR(f.face)) flags |= FT_LOAD_COLOR;
  if (FT_Load_Glyph(f.face, index, flags) != 0 || FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    return RasterError{"Unable to render glyph", false, std::nullopt};
  }
  const FT_GlyphSlot slot = f.face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  RasterizedGlyph g;
  g.character = c;
  g.width = static_cast<std::int32_t>(bm.width);
  g.height = static_cast<std::int32_t>(bm.rows);
  g.top = slot->bitmap_top;
  g.left = slot->bitmap_left;
  if (g.width > MAX_GLYPH_SIDE || g.height > MAX_GLYPH_SIDE) return RasterError{"Glyph too large", false, std::nullopt};
  const auto w = static_cast<std::size_t>(g.width), h = static_cast<std::size_t>(g.height);
  if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
    g.format = BitmapFormat::Rgba;
    g.buffer.resize(w * h * 4);
    for (std::size_t y = 0; y < h; ++y) {
      const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
      for (std::size_t x = 0; x < w; ++x) {
        auto* out = &g.buffer[(y * w + x) * 4];
        out[0] = row[x * 4 + 2];
        out[1] = row[x * 4 + 1];
        out[2] = row[x * 4 + 0];
        out[3] = row[x * 4 + 3];
      }
    }
  } else {
    g.format = BitmapFormat::Rgb;
    g.buffer.resize(w * h * 3);
    for (std::size_t y = 0; y < h; ++y) {
      const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
      for (std::size_t x = 0; x < w; ++x) {
        std::uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : row[x];
        auto* out = &g.buffer[(y * w + x) * 3];
        out[0] = out[1] = out[2] = v;
      }
    }
  }
  if (missing) return RasterError{"Glyph not found", true, std::move(g)};
  return g;
}

}  // namespace marrowick::renderer
