/*
 * Builds the GL programs for draws: one vertex stage shared by every program, a fragment stage
 * generated from a draw state's texture stages, a key that packs those stages, and linking that
 * points the samplers at texture units. The vertex stage maps pre-transformed pixel positions to
 * normalised device coordinates, e.g. x 320 in a 640-wide viewport at 0 gives 0, and multiplies by
 * 1/w; it maps depth 0..1 to −1..1 in both paths. uFlipY turns the image over for FBO targets.
 */
#include <string>

#include "gfx/device/GlInternal.h"

namespace dax::gfx {

namespace {

// Positions: model space through world × view × projection, or pixels with 1/w
// (pre-transformed). Colour: the diffuse bytes, white without them; lighting without lights
// leaves black with the vertex alpha, as the fixed pipeline does.
const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aTex0;
layout(location = 3) in vec2 aTex1;
layout(location = 4) in vec2 aTex2;
layout(location = 5) in vec2 aTex3;
uniform mat4 uWvp;
uniform bool uRhw;
uniform vec4 uViewport;
uniform float uFlipY;
uniform bool uLighting;
out vec4 vColor;
out vec2 vTex0;
out vec2 vTex1;
out vec2 vTex2;
out vec2 vTex3;
void main() {
  vec4 clip;
  if (uRhw) {
    vec2 ndc = vec2((aPos.x - uViewport.x) / uViewport.z * 2.0 - 1.0,
                    1.0 - (aPos.y - uViewport.y) / uViewport.w * 2.0);
    float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;
    clip = vec4(ndc, aPos.z * 2.0 - 1.0, 1.0) * w;
  } else {
    clip = uWvp * vec4(aPos.xyz, 1.0);
    clip.z = clip.z * 2.0 - clip.w;
  }
  clip.y *= uFlipY;
  gl_Position = clip;
  vColor = uLighting ? vec4(0.0, 0.0, 0.0, aColor.a) : aColor;
  vTex0 = aTex0;
  vTex1 = aTex1;
  vTex2 = aTex2;
  vTex3 = aTex3;
}
)";

// On failure the shader is deleted and 0 returned; the log holds at most 2047 characters.
GLuint Compile(GLenum kind, const char* source, std::string* log) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    if (log) {
      char text[2048] = {};
      glGetShaderInfoLog(shader, sizeof(text) - 1, nullptr, text);
      *log = text;
    }
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// The texture stages of one draw state, written out: a program per combination of ops keeps
// the fragment stage free of branches, which software rasterisers run much faster.
std::string FixedFragmentSource(const TDrawState& state) {
  // The running colour starts as the vertex colour.
  std::string body = R"(#version 330 core
in vec4 vColor;
in vec2 vTex0;
in vec2 vTex1;
in vec2 vTex2;
in vec2 vTex3;
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
out vec4 fragColor;
void main() {
  vec4 cur = vColor;
  vec4 t;
)";
  // SelectTexture takes the texture, Modulate multiplies it with the running value, and any other
  // op keeps the running value.
  auto pick = [](TStageOp op, const char* tex, const char* cur) {
    switch (op) {
      case TStageOp::SelectTexture:
        return std::string(tex);
      case TStageOp::Modulate:
        return std::string(tex) + " * " + cur;
      default:
        return std::string(cur);
    }
  };
  // Stage i samples sampler i at texture coordinates i; a stage with Modulate colour and
  // SelectTexture alpha emits "cur = vec4(t.rgb * cur.rgb, t.a);".
  for (int i = 0; i < state.stageCount; ++i) {
    const TStageState& st = state.stages[static_cast<size_t>(i)];
    const std::string n = std::to_string(i);
    body += "  t = texture(s" + n + ", vTex" + n + ");\n";
    body += "  cur = vec4(" + pick(st.colorOp, "t.rgb", "cur.rgb") + ", " +
            pick(st.alphaOp, "t.a", "cur.a") + ");\n";
  }
  return body + "  fragColor = cur;\n}\n";
}

// The low 4 bits hold the stage count; stage i takes 4 bits from bit 4 + 4i, colour op in the
// lower 2 and alpha op in the upper 2. One stage with op values 1 and 2 gives 1 | (1 | 2 << 2) <<
// 4 = 145.
uint32_t FixedProgramKey(const TDrawState& state) {
  uint32_t key = static_cast<uint32_t>(state.stageCount);
  for (int i = 0; i < state.stageCount; ++i) {
    const TStageState& st = state.stages[static_cast<size_t>(i)];
    key |= (static_cast<uint32_t>(st.colorOp) | static_cast<uint32_t>(st.alphaOp) << 2)
           << (4 + 4 * i);
  }
  return key;
}

GLuint LinkDrawProgram(const std::string& fragment, std::string* log) {
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertexSource, log);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment.c_str(), log);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // The shaders are only flagged here; the program keeps them until it is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    if (log) {
      char text[2048] = {};
      glGetProgramInfoLog(program, sizeof(text) - 1, nullptr, text);
      *log = text;
    }
    glDeleteProgram(program);
    return 0;
  }
  // Samplers s0..s7 read texture units 0..7.
  glUseProgram(program);
  for (int i = 0; i < kMaxSamplers; ++i) {
    const std::string name = "s" + std::to_string(i);
    GLint at = glGetUniformLocation(program, name.c_str());
    if (at >= 0) glUniform1i(at, i);
  }
  return program;
}

}  // namespace dax::gfx
