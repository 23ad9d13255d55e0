#include "renderer/shader.hpp"

#include <vector>

namespace marrowick::renderer {

namespace {
const char* version_text(ShaderVersion v) {
  return v == ShaderVersion::Glsl3 ? "#version 330 core\n" : "#version 100\n#define GLES2_RENDERER\n";
}

std::string info_log(GLuint object, bool program) {
  GLint len = 0;
  if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &len);
  else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &len);
  std::vector<char> buf(static_cast<std::size_t>(std::max(len, 1)));
  GLsizei got = 0;
  if (program) glGetProgramInfoLog(object, len, &got, buf.data());
  else glGetShaderInfoLog(object, len, &got, buf.data());
  return std::string(buf.data(), static_cast<std::size_t>(std::max(got, 0)));
}

std::variant<GLuint, ShaderError> compile(ShaderVersion v, const std::optional<std::string>& header, GLenum kind,
                                          const char* source) {
  GLuint shader = glCreateShader(kind);
  const char* parts[3];
  GLint lengths[3];
  GLsizei n = 0;
  parts[n] = version_text(v);
  lengths[n++] = static_cast<GLint>(std::char_traits<char>::length(parts[0]));
  if (header) {
    parts[n] = header->c_str();
    lengths[n++] = static_cast<GLint>(header->size());
  }
  parts[n] = source;
  lengths[n] = static_cast<GLint>(std::char_traits<char>::length(source));
  ++n;
  glShaderSource(shader, n, parts, lengths);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string log = info_log(shader, false);
    glDeleteShader(shader);
    return ShaderError{ShaderError::Kind::Compile, log};
  }
  return shader;
}
}  // namespace

std::string ShaderError::text() const {
  switch (kind) {
    case Kind::Compile: return "Failed compiling shader: " + detail;
    case Kind::Link: return "Failed linking shader: " + detail;
    case Kind::Uniform: return "Failed to get uniform location of \"" + detail + "\"";
  }
  return detail;
}

std::variant<ShaderProgram, ShaderError> ShaderProgram::create(ShaderVersion version,
                                                               const std::optional<std::string>& header,
                                                               const char* vertex, const char* fragment) {
  auto vs = compile(version, header, GL_VERTEX_SHADER, vertex);
  if (auto* e = std::get_if<ShaderError>(&vs)) return *e;
  auto fs = compile(version, header, GL_FRAGMENT_SHADER, fragment);
  if (auto* e = std::get_if<ShaderError>(&fs)) {
    glDeleteShader(std::get<GLuint>(vs));
    return *e;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, std::get<GLuint>(vs));
  glAttachShader(program, std::get<GLuint>(fs));
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  glDeleteShader(std::get<GLuint>(vs));
  glDeleteShader(std::get<GLuint>(fs));
  if (ok != GL_TRUE) {
    std::string log = info_log(program, true);
    glDeleteProgram(program);
    return ShaderError{ShaderError::Kind::Link, log};
  }
  return ShaderProgram(program);
}

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& o) noexcept {
  if (this != &o) {
    if (id_) glDeleteProgram(id_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

ShaderProgram::~ShaderProgram() {
  if (id_) glDeleteProgram(id_);
}

std::variant<GLint, ShaderError> ShaderProgram::uniform(const char* name) const {
  GLint loc = glGetUniformLocation(id_, name);
  if (loc < 0) return ShaderError{ShaderError::Kind::Uniform, name};
  return loc;
}

}  // namespace marrowick::renderer
