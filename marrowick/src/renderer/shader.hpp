#pragma once

#include <optional>
#include <string>
#include <variant>

#include <epoxy/gl.h>

namespace marrowick::renderer {

enum class ShaderVersion : std::uint8_t { Glsl3, Gles2 };

struct ShaderError {
  enum class Kind : std::uint8_t { Compile, Link, Uniform };
  Kind kind;
  std::string detail;
  std::string text() const;
};

// A linked program, deleted with its owner.
class ShaderProgram {
 public:
  static std::variant<ShaderProgram, ShaderError> create(ShaderVersion version, const std::optional<std::string>& header,
                                                         const char* vertex, const char* fragment);
  ShaderProgram(ShaderProgram&& o) noexcept : id_(o.id_) { o.id_ = 0; }
  ShaderProgram& operator=(ShaderProgram&& o) noexcept;
  ~ShaderProgram();
  GLuint id() const { return id_; }
  std::variant<GLint, ShaderError> uniform(const char* name) const;

 private:
  explicit ShaderProgram(GLuint id) : id_(id) {}
  GLuint id_ = 0;
};

}  // namespace marrowick::renderer
