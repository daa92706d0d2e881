// The named pixel shaders in GLSL 330: what each reads (samplers by stage, constants by
// register) and its source. Made into device shaders through T3DRenderer::CreateShader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dax::gfx {

struct TShaderSource {
  const char* name;
  // Sampler names in stage order (stage i is sampler s<i>).
  std::vector<const char*> samplers;
  // Constant names in register order (register i is c[i]).
  std::vector<const char*> constants;
  const char* body;
};

const std::vector<TShaderSource>& Shaders();
// Null for unknown names.
const TShaderSource* FindShader(std::string_view name);
// The complete fragment stage: the common inputs, the constants and the body.
std::string ShaderCode(const TShaderSource& shader);

}  // namespace dax::gfx
