/*
 * Holds the renderer's GLSL fragment programs as a table of named sources, each with its sampler
 * names, constant names and body. The bodies read the listed constants as c[0], c[1] and so on, in
 * list order. The video grading bodies are assembled from shared pieces: samplers with Grade, a
 * plain or field-interpolated Luma, an optional KeyAlpha, and a main. Shaders builds the table
 * once, FindShader looks entries up by name, and ShaderCode prepends the common header of inputs,
 * constants and output.
 */
#include "gfx/device/Shaders.h"

namespace dax::gfx {

namespace {

// Every body uses these declarations, so ShaderCode must place them before the body.
const char* kCommon = R"(#version 330 core
in vec4 vColor;
in vec2 vTex0;
in vec2 vTex1;
in vec2 vTex2;
in vec2 vTex3;
uniform vec4 c[32];
out vec4 fragColor;
)";

// Y of the video grading shaders, plain or from the two nearest lines of the pixel's field.
const char* kPlainLuma = R"(
float Luma() { return texture(s0, vTex0).r; }
)";

const char* kFieldLuma = R"(
float Luma() {
  float lines = c[1].x;
  float offset = c[2].x;
  float f = (vTex0.y * lines - 0.5 - offset) / 2.0;
  float k = floor(f);
  float r0 = clamp(offset + 2.0 * k, 0.0, lines - 1.0);
  float r1 = clamp(offset + 2.0 * k + 2.0, 0.0, lines - 1.0);
  float y0 = texture(s0, vec2(vTex0.x, (r0 + 0.5) / lines)).r;
  float y1 = texture(s0, vec2(vTex0.x, (r1 + 0.5) / lines)).r;
  return mix(y0, y1, f - k);
}
)";

// Grade looks the pixel up in the two 3D tables s3 and s4, with coordinates ordered v, u, y, and
// mixes the results by c[0].x.
const char* kVideoSamplers = R"(
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler3D s3;
uniform sampler3D s4;
vec3 Grade(float y, float u, float v) {
  vec3 at = vec3(v, u, y) * 0.96875 + 0.015625;
  return mix(texture(s3, at).rgb, texture(s4, at).rgb, c[0].x);
}
)";

// |dU| + |dV|: a sum of signed differences would let opposite differences cancel.
std::string KeyAlpha(int keyRegister) {
  // key and deltas take the registers after the ones the shader already uses. In the keyed shader
  // these are 1 and 2; when the field constants take 1 and 2, they are 3 and 4. k is the mean
  // distance from the key. At or beyond deltas.x the vertex alpha is kept; nearer the key it is
  // scaled by k² times deltas.y². Example: a key of (0.3, 0.4) with u = v = 0.35 gives k = 0.05.
  const std::string key = "c[" + std::to_string(keyRegister) + "]";
  const std::string deltas = "c[" + std::to_string(keyRegister + 1) + "]";
  return R"(
float KeyAlpha(float u, float v) {
  float k = (abs(u - )" +
         key + R"(.x) + abs(v - )" + key + R"(.y)) * 0.5;
  return k >= )" +
         deltas + R"(.x ? vColor.a : k * k * )" + deltas + ".y * " + deltas +
         R"(.y * vColor.a;
}
)";
}

// Alpha comes from the vertex colour alone; the keyed main uses KeyAlpha instead.
const char* kVideoMain = R"(
void main() {
  float u = texture(s1, vTex0).r;
  float v = texture(s2, vTex0).r;
  fragColor = vec4(Grade(Luma(), u, v), vColor.a);
}
)";

const char* kKeyedMain = R"(
void main() {
  float u = texture(s1, vTex0).r;
  float v = texture(s2, vTex0).r;
  fragColor = vec4(Grade(Luma(), u, v), KeyAlpha(u, v));
}
)";

std::vector<TShaderSource> MakeShaders() {
  // The assembled bodies are function-local statics, so the c_str pointers placed in the table
  // stay valid for the life of the program.
  static const std::string video = std::string(kVideoSamplers) + kPlainLuma + kVideoMain;
  static const std::string deinter = std::string(kVideoSamplers) + kFieldLuma + kVideoMain;
  static const std::string keyed =
      std::string(kVideoSamplers) + kPlainLuma + KeyAlpha(1) + kKeyedMain;
  static const std::string keyedDeinter =
      std::string(kVideoSamplers) + kFieldLuma + KeyAlpha(3) + kKeyedMain;
  // In unsharp, the 3x3 blur weights are 1-2-1 in each direction and sum to 16. Sharpening applies
  // per channel only where |d| reaches c[1].x. videomask gives l when invert is 0 and 1 - l when
  // it is 1. In premul3, w is 1 for a texel with equal channels, which turns it white with its
  // brightest channel as alpha. The gauss passes weight seven taps symmetrically from c[0],
  // stepping c[1].x in texture coordinates and clamping at the edges.
  return {
      {"unsharp", {"samp"}, {"invsize", "Threshold", "amount"}, R"(
uniform sampler2D s0;
void main() {
  vec4 p = texture(s0, vTex0);
  vec4 blur = vec4(0.0);
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      float w = (x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0);
      blur += w * texture(s0, vTex0 + vec2(x, y) * c[0].xy);
    }
  }
  vec3 d = p.rgb - blur.rgb / 16.0;
  vec3 sharp = p.rgb + d * c[2].x;
  fragColor = vec4(mix(p.rgb, sharp, step(vec3(c[1].x), abs(d))), p.a);
}
)"},
      {"videomask", {"Y"}, {"invert"}, R"(
uniform sampler2D s0;
void main() {
  float l = (texture(s0, vTex0).r - 0.0625) * 1.16438;
  float m = (1.0 - 2.0 * c[0].x) * l + c[0].x;
  fragColor = vec4(vec3(m), m * vColor.a);
}
)"},
      {"color_grading", {"s0", "s1", "s2"}, {"t"}, R"(
uniform sampler2D s0;
uniform sampler3D s1;
uniform sampler3D s2;
void main() {
  vec4 p = texture(s0, vTex0) * vColor;
  vec3 at = p.rgb * 0.96875 + 0.015625;
  fragColor = vec4(mix(texture(s1, at).rgb, texture(s2, at).rgb, c[0].x), p.a);
}
)"},
      {"color_grade_linear", {"s0", "s1", "s2"}, {"t"}, R"(
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
vec3 Curve(sampler2D table, vec3 at) {
  return vec3(texture(table, vec2(at.r, 0.5)).r, texture(table, vec2(at.g, 0.5)).g,
              texture(table, vec2(at.b, 0.5)).b);
}
void main() {
  vec4 p = texture(s0, vTex0);
  vec3 at = p.rgb * vColor.rgb * 0.996094 + 0.00195312;
  fragColor = vec4(mix(Curve(s1, at), Curve(s2, at), c[0].x), p.a * vColor.a);
}
)"},
      {"color_grade_video", {"Y", "U", "V", "s1", "s2"}, {"t"}, video.c_str()},
      {"color_grade_deinter",
       {"Y", "U", "V", "s1", "s2"},
       {"t", "srcsizey", "offsy"},
       deinter.c_str()},
      {"color_grade_chromakey",
       {"Y", "U", "V", "s1", "s2"},
       {"t", "chromakey", "deltas"},
       keyed.c_str()},
      {"color_grade_chroma_deinter",
       {"Y", "U", "V", "s1", "s2"},
       {"t", "srcsizey", "offsy", "chromakey", "deltas"},
       keyedDeinter.c_str()},
      // The premultiplied shaders give transparent black where they would divide by alpha 0.
      {"premul", {"s0", "s1"}, {}, R"(
uniform sampler2D s0;
uniform sampler2D s1;
void main() {
  vec4 p = texture(s0, vTex0) * texture(s1, vTex0);
  fragColor = p.a > 0.0 ? vec4(p.rgb / p.a, p.a * vColor.a) : vec4(0.0);
}
)"},
      {"premul2", {"s0", "s1"}, {}, R"(
uniform sampler2D s0;
uniform sampler2D s1;
void main() {
  vec4 q = texture(s1, vTex0);
  if (q.a <= 0.0) {
    fragColor = vec4(0.0);
    return;
  }
  vec4 p = texture(s0, vTex0) * vec4(q.rgb / q.a, q.a);
  fragColor = vec4(p.rgb, p.a * vColor.a);
}
)"},
      {"premul3", {"s0", "s1"}, {}, R"(
uniform sampler2D s0;
uniform sampler2D s1;
void main() {
  vec4 m = texture(s0, vTex0);
  float w = (1.0 - abs(m.r - m.g)) * (1.0 - abs(m.g - m.b)) * (1.0 - abs(m.b - m.r));
  vec4 mask = vec4(mix(m.rgb, vec3(1.0), w), max(m.r, max(m.g, m.b)));
  vec4 s = texture(s1, vTex0);
  if (s.a <= 0.0) {
    fragColor = vec4(0.0);
    return;
  }
  vec4 p = s * mask;
  fragColor = vec4(p.rgb / s.a, p.a * vColor.a);
}
)"},
      {"gauss_blur_h7", {"s0"}, {"data1", "data2"}, R"(
uniform sampler2D s0;
void main() {
  float w[7] = float[7](c[0].x, c[0].y, c[0].z, c[0].w, c[0].z, c[0].y, c[0].x);
  vec4 sum = vec4(0.0);
  for (int k = -3; k <= 3; ++k) {
    vec2 at = vec2(clamp(vTex0.x + float(k) * c[1].x, 0.0, 1.0), vTex0.y);
    sum += texture(s0, at) * w[k + 3];
  }
  fragColor = sum;
}
)"},
      {"gauss_blur_v7", {"s0"}, {"data1", "data2"}, R"(
uniform sampler2D s0;
void main() {
  float w[7] = float[7](c[0].x, c[0].y, c[0].z, c[0].w, c[0].z, c[0].y, c[0].x);
  vec4 sum = vec4(0.0);
  for (int k = -3; k <= 3; ++k) {
    vec2 at = vec2(vTex0.x, clamp(vTex0.y + float(k) * c[1].x, 0.0, 1.0));
    sum += texture(s0, at) * w[k + 3];
  }
  fragColor = sum;
}
)"},
      {"gauss_mix", {"Big", "Small"}, {"alpha"}, R"(
uniform sampler2D s0;
uniform sampler2D s1;
void main() {
  fragColor = mix(texture(s0, vTex0), texture(s1, vTex0), c[0].x);
}
)"},
  };
}

}  // namespace

const std::vector<TShaderSource>& Shaders() {
  // Built on the first call. Later calls return the same table, so pointers from FindShader stay
  // valid.
  static const std::vector<TShaderSource> shaders = MakeShaders();
  return shaders;
}

const TShaderSource* FindShader(std::string_view name) {
  // A linear search by exact name that returns the first match, or null when no entry matches.
  for (const TShaderSource& s : Shaders()) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

std::string ShaderCode(const TShaderSource& shader) {
  // Each call returns a new string.
  return std::string(kCommon) + shader.body;
}

}  // namespace dax::gfx
