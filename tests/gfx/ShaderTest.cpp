/*
 * Runs every shader listed by Shaders() on a real GL device and checks each output pixel against a
 * CPU formula. Each case builds its input textures, volumes and shader constants from seeded
 * random data. Run draws a 4×4 quad with a fixed vertex colour under maximum blending and reads
 * the target back; the test then allows one step in 255 per channel. Further tests check the
 * chroma key's distance, the premultiplied shaders at zero alpha, and that an identity colour
 * table returns the picture unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "GlFixture.h"
#include "gfx/device/CustomTexture.h"
#include "gfx/device/Shaders.h"

namespace dax::gfx {
namespace {

// The side of every input image and of the render target.
constexpr int kSize = 4;
// Unpacked, this is (160, 128, 96, 192) / 255 as r, g, b, a.
constexpr uint32_t kVertexColor = 0xC0A08060;  // a, r, g, b

using TRgba = std::array<float, 4>;  // r, g, b, a in 0..1

TRgba Unpack(uint32_t argb) {
  return {static_cast<float>((argb >> 16) & 255) / 255.0f,
          static_cast<float>((argb >> 8) & 255) / 255.0f, static_cast<float>(argb & 255) / 255.0f,
          static_cast<float>(argb >> 24) / 255.0f};
}

float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

// A fixed seed gives the same image on every run. Each pixel takes a whole 32-bit draw, alpha
// included.
TBitmap RandomImage(uint32_t seed, int width = kSize, int height = kSize) {
  std::mt19937 random(seed);
  TBitmap b(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) b.SetPixel(x, y, static_cast<uint32_t>(random()));
  }
  return b;
}

// The cast keeps the low 8 bits of each draw.
TBitmap RandomPlane(uint32_t seed) {
  std::mt19937 random(seed);
  TBitmap b(kSize, kSize, TPixelFormat::L8);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) b.Scanline(y)[x] = static_cast<uint8_t>(random());
  }
  return b;
}

// Clamping the coordinates reproduces clamp-to-edge sampling at the image border.
float PlaneAt(const TBitmap& b, int x, int y) {
  return static_cast<float>(b.Scanline(std::clamp(y, 0, kSize - 1))[std::clamp(x, 0, kSize - 1)]) /
         255.0f;
}

// Clamps to the bitmap's own size, so it serves both 4×4 images and 256×1 tables.
TRgba At(const TBitmap& b, int x, int y) {
  return Unpack(b.Pixel(std::clamp(x, 0, b.Width() - 1), std::clamp(y, 0, b.Height() - 1)));
}

// Lookup volumes whose colour is an affine function of the position, so that trilinear
// filtering at any point gives exactly the function's value there.
TBitmap AffineVolume(bool rising) {
  // Slice z sits at rows z·32 to z·32 + 31. Each channel steps by 8, from 0 to 248 or back.
  TBitmap b(32, 32 * 32);
  for (int z = 0; z < 32; ++z) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        auto f = [&](int i) { return static_cast<uint32_t>(rising ? 8 * i : 248 - 8 * i); };
        b.SetPixel(x, z * 32 + y, 0xFF000000u | f(x) << 16 | f(y) << 8 | f(z));
      }
    }
  }
  return b;
}

// The volume's colour at a coordinate given before the 0.96875 / 0.015625 mapping.
TRgba Volume(bool rising, float cx, float cy, float cz) {
  auto f = [&](float c) {
    // The mapping puts c = 0 on the centre of texel 0 and c = 1 on the centre of texel 31, so c =
    // 1 gives 8·31/255 = 248/255.
    const float v = 8.0f * 31.0f * std::clamp(c, 0.0f, 1.0f) / 255.0f;
    return rising ? v : 248.0f / 255.0f - v;
  };
  return {f(cx), f(cy), f(cz), 1.0f};
}

TRgba Graded(float cx, float cy, float cz, float t) {
  // Blends the rising volume towards the falling one by t, as the shaders' constant does.
  TRgba a = Volume(true, cx, cy, cz), b = Volume(false, cx, cy, cz);
  return {Lerp(a[0], b[0], t), Lerp(a[1], b[1], t), Lerp(a[2], b[2], t), 1.0f};
}

// A 256-entry curve table, linearly interpolated as the device filters it.
float CurveAt(const TBitmap& table, int channel, float c) {
  // For c = 0.5: p = 127.5, i = 127, and entries 127 and 128 are mixed half and half. At c = 1 the
  // index 256 clamps to 255.
  const float p = std::clamp(c, 0.0f, 1.0f) * 255.0f;
  const int i = static_cast<int>(std::floor(p));
  const float f = p - static_cast<float>(i);
  return Lerp(At(table, i, 0)[static_cast<size_t>(channel)],
              At(table, i + 1, 0)[static_cast<size_t>(channel)], f);
}

// Y of the deinterlacing shaders: the two nearest lines of the pixel's field.
float FieldLuma(const TBitmap& plane, int x, int y, float offset) {
  // The half-pixel terms cancel, leaving f = (y − offset)/2. For offset 0 and y = 1, rows 0 and 2
  // mix half and half; for y = 2, row 2 alone contributes.
  const float f = (static_cast<float>(y) + 0.5f - 0.5f - offset) / 2.0f;
  const float k = std::floor(f);
  const float last = static_cast<float>(kSize - 1);
  const int r0 = static_cast<int>(std::clamp(offset + 2 * k, 0.0f, last));
  const int r1 = static_cast<int>(std::clamp(offset + 2 * k + 2, 0.0f, last));
  return Lerp(PlaneAt(plane, x, r0), PlaneAt(plane, x, r1), f - k);
}

float KeyAlpha(float u, float v, float keyU, float keyV, float threshold, float softness,
               float va) {
  // Unsigned distances are used, so a U above the key and a V below it by the same amount do not
  // cancel.
  const float k = (std::fabs(u - keyU) + std::fabs(v - keyV)) * 0.5f;
  // At or beyond the threshold, vertex alpha is kept. Below it, alpha falls as (k·softness)², so k
  // = 0.2 with softness 5 gives back the full alpha.
  return k >= threshold ? va : k * k * softness * softness * va;
}

struct TInputs {
  // Every plane and image here is kSize², because the formulas read them with PlaneAt and At.
  std::vector<TBitmap> stages;                   // drawn textures, stage order (A8R8G8B8 or L8)
  std::vector<std::pair<int, TBitmap>> extra;    // 2D textures set on later stages
  std::vector<std::pair<int, TBitmap>> volumes;  // 32³ volumes on later stages
  // Loaded in order starting at register 0.
  std::vector<std::array<float, 4>> constants;
};

struct TShaderCase {
  std::string shader;
  // Built fresh for each run, so a case can alter its own inputs.
  std::function<TInputs()> inputs;
  std::function<TRgba(const TInputs&, int x, int y)> expected;
};

std::vector<TShaderCase> Cases() {
  // The vertex colour multiplies the picture in several shaders and gives alpha to most of them.
  const TRgba v = Unpack(kVertexColor);
  std::vector<TShaderCase> cases;

  cases.push_back(
      {"unsharp",
       [] {
         return TInputs{
             {RandomImage(1)}, {}, {}, {{0.25f, 0.25f, 0, 0}, {0.05f, 0, 0, 0}, {1.5f, 0, 0, 0}}};
       },
       [](const TInputs& in, int x, int y) {
         // Alpha comes from the image alone, because out starts as p and only the colour channels
         // are changed.
         const TBitmap& b = in.stages[0];
         TRgba p = At(b, x, y), out = p;
         for (size_t ch = 0; ch < 3; ++ch) {
           float blur = 0;
           for (int dy = -1; dy <= 1; ++dy) {
             for (int dx = -1; dx <= 1; ++dx) {
               // A 1-2-1 by 1-2-1 kernel; its weights add up to 16.
               blur +=
                   (dx == 0 ? 2.0f : 1.0f) * (dy == 0 ? 2.0f : 1.0f) * At(b, x + dx, y + dy)[ch];
             }
           }
           const float d = p[ch] - blur / 16.0f;
           // Differences under 0.05 leave the channel as it is; larger ones are raised by 1.5
           // times.
           if (std::fabs(d) >= 0.05f) out[ch] = p[ch] + d * 1.5f;
         }
         return out;
       }});
  for (float invert : {0.0f, 1.0f}) {
    cases.push_back({"videomask",
                     [invert] {
                       return TInputs{{RandomPlane(2)}, {}, {}, {{invert, 0, 0, 0}}};
                     },
                     [invert, v](const TInputs& in, int x, int y) {
                       const float l = (PlaneAt(in.stages[0], x, y) - 0.0625f) * 1.16438f;
                       // With invert 0 this is l; with invert 1 it is 1 − l.
                       const float m = (1 - 2 * invert) * l + invert;
                       return TRgba{m, m, m, m * v[3]};
                     }});
  }
  cases.push_back({"color_grading",
                   [] {
                     return TInputs{{RandomImage(3)},
                                    {},
                                    {{1, AffineVolume(true)}, {2, AffineVolume(false)}},
                                    {{0.25f, 0, 0, 0}}};
                   },
                   [v](const TInputs& in, int x, int y) {
                     TRgba p = At(in.stages[0], x, y);
                     // The tinted colour is the coordinate: red picks x, green y, blue z.
                     TRgba g = Graded(p[0] * v[0], p[1] * v[1], p[2] * v[2], 0.25f);
                     g[3] = p[3] * v[3];
                     return g;
                   }});
  cases.push_back({"color_grade_linear",
                   [] {
                     return TInputs{{RandomImage(4)},
                                    {{1, RandomImage(5, 256, 1)}, {2, RandomImage(6, 256, 1)}},
                                    {},
                                    {{0.4f, 0, 0, 0}}};
                   },
                   [v](const TInputs& in, int x, int y) {
                     TRgba p = At(in.stages[0], x, y), out{};
                     for (int ch = 0; ch < 3; ++ch) {
                       // Each channel runs through both curves at the same position and then mixes
                       // them by 0.4.
                       const float c = p[static_cast<size_t>(ch)] * v[static_cast<size_t>(ch)];
                       out[static_cast<size_t>(ch)] =
                           Lerp(CurveAt(in.extra[0].second, ch, c),
                                CurveAt(in.extra[1].second, ch, c), 0.4f);
                     }
                     out[3] = p[3] * v[3];
                     return out;
                   }});

  // Video: planes Y, U, V on stages 0-2, volumes on 3 and 4.
  auto video = [](std::vector<std::array<float, 4>> constants) {
    return [constants] {
      TInputs in{{RandomPlane(7), RandomPlane(8), RandomPlane(9)},
                 {},
                 {{3, AffineVolume(true)}, {4, AffineVolume(false)}},
                 constants};
      return in;
    };
  };
  // An opposite U and V difference at (0, 0): a signed sum would cancel to a key of 0.
  auto keyed = [](std::vector<std::array<float, 4>> constants, int keyRegister) {
    return [constants, keyRegister] {
      TInputs in{{RandomPlane(7), RandomPlane(8), RandomPlane(9)},
                 {},
                 {{3, AffineVolume(true)}, {4, AffineVolume(false)}},
                 constants};
      const auto& key = constants[static_cast<size_t>(keyRegister)];
      // lround stores the nearest byte, so the distance from the key is only close to 0.2.
      in.stages[1].Scanline(0)[0] = static_cast<uint8_t>(std::lround((key[0] + 0.2f) * 255));
      in.stages[2].Scanline(0)[0] = static_cast<uint8_t>(std::lround((key[1] - 0.2f) * 255));
      return in;
    };
  };
  cases.push_back(
      {"color_grade_video", video({{0.6f, 0, 0, 0}}), [v](const TInputs& in, int x, int y) {
         // V selects x, U selects y and Y selects z in the volumes.
         TRgba g = Graded(PlaneAt(in.stages[2], x, y), PlaneAt(in.stages[1], x, y),
                          PlaneAt(in.stages[0], x, y), 0.6f);
         g[3] = v[3];
         return g;
       }});
  for (float offset : {0.0f, 1.0f}) {
    cases.push_back({"color_grade_deinter",
                     video({{0.3f, 0, 0, 0}, {4, 0, 0, 0}, {offset, 0, 0, 0}}),
                     [v, offset](const TInputs& in, int x, int y) {
                       TRgba g = Graded(PlaneAt(in.stages[2], x, y), PlaneAt(in.stages[1], x, y),
                                        FieldLuma(in.stages[0], x, y, offset), 0.3f);
                       g[3] = v[3];
                       return g;
                     }});
  }
  cases.push_back({"color_grade_chromakey",
                   keyed({{0.5f, 0, 0, 0}, {0.5f, 0.4f, 0, 0}, {0.3f, 5.0f, 0, 0}}, 1),
                   [v](const TInputs& in, int x, int y) {
                     const float u = PlaneAt(in.stages[1], x, y), w = PlaneAt(in.stages[2], x, y);
                     TRgba g = Graded(w, u, PlaneAt(in.stages[0], x, y), 0.5f);
                     g[3] = KeyAlpha(u, w, 0.5f, 0.4f, 0.3f, 5.0f, v[3]);
                     return g;
                   }});
  cases.push_back(
      {"color_grade_chroma_deinter",
       keyed({{0.5f, 0, 0, 0}, {4, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.4f, 0, 0}, {0.3f, 5.0f, 0, 0}},
             3),
       [v](const TInputs& in, int x, int y) {
         const float u = PlaneAt(in.stages[1], x, y), w = PlaneAt(in.stages[2], x, y);
         TRgba g = Graded(w, u, FieldLuma(in.stages[0], x, y, 1), 0.5f);
         g[3] = KeyAlpha(u, w, 0.5f, 0.4f, 0.3f, 5.0f, v[3]);
         return g;
       }});

  // The premultiplied shaders: (0, 0) has alpha 0 where they divide.
  auto pair = [](bool zeroFirst) {
    return [zeroFirst] {
      TInputs in{{RandomImage(10), RandomImage(11)}, {}, {}, {}};
      TBitmap& b = in.stages[zeroFirst ? 0 : 1];
      // Clears only the alpha byte and leaves the colour bytes in place.
      b.SetPixel(0, 0, b.Pixel(0, 0) & 0x00FFFFFF);
      return in;
    };
  };
  cases.push_back({"premul", pair(true), [v](const TInputs& in, int x, int y) {
                     TRgba a = At(in.stages[0], x, y), b = At(in.stages[1], x, y);
                     // Both alphas at once: if either is zero the pixel is transparent black, with
                     // no division.
                     const float pa = a[3] * b[3];
                     if (pa <= 0) return TRgba{0, 0, 0, 0};
                     return TRgba{a[0] * b[0] / pa, a[1] * b[1] / pa, a[2] * b[2] / pa, pa * v[3]};
                   }});
  cases.push_back({"premul2", pair(false), [v](const TInputs& in, int x, int y) {
                     TRgba a = At(in.stages[0], x, y), q = At(in.stages[1], x, y);
                     if (q[3] <= 0) return TRgba{0, 0, 0, 0};
                     return TRgba{a[0] * q[0] / q[3], a[1] * q[1] / q[3], a[2] * q[2] / q[3],
                                  a[3] * q[3] * v[3]};
                   }});
  cases.push_back({"premul3", pair(false), [v](const TInputs& in, int x, int y) {
                     TRgba m = At(in.stages[0], x, y), s = At(in.stages[1], x, y);
                     if (s[3] <= 0) return TRgba{0, 0, 0, 0};
                     // w is 1 for grey and shrinks as the channels spread apart, so grey masks
                     // lean towards white.
                     const float w = (1 - std::fabs(m[0] - m[1])) * (1 - std::fabs(m[1] - m[2])) *
                                     (1 - std::fabs(m[2] - m[0]));
                     TRgba mask{Lerp(m[0], 1, w), Lerp(m[1], 1, w), Lerp(m[2], 1, w),
                                std::max({m[0], m[1], m[2]})};
                     return TRgba{s[0] * mask[0] / s[3], s[1] * mask[1] / s[3],
                                  s[2] * mask[2] / s[3], s[3] * mask[3] * v[3]};
                   }});
  for (bool horizontal : {true, false}) {
    cases.push_back(
        {horizontal ? "gauss_blur_h7" : "gauss_blur_v7",
         [] {
           return TInputs{{RandomImage(12)}, {}, {}, {{0.05f, 0.1f, 0.2f, 0.3f}, {0.25f, 0, 0, 0}}};
         },
         [horizontal](const TInputs& in, int x, int y) {
           // The seven weights add up to 1. Edges repeat the border pixel because At clamps.
           const float w[7] = {0.05f, 0.1f, 0.2f, 0.3f, 0.2f, 0.1f, 0.05f};
           TRgba sum{};
           for (int k = -3; k <= 3; ++k) {
             TRgba t = horizontal ? At(in.stages[0], x + k, y) : At(in.stages[0], x, y + k);
             for (size_t ch = 0; ch < 4; ++ch) sum[ch] += t[ch] * w[k + 3];
           }
           return sum;
         }});
  }
  cases.push_back({"gauss_mix",
                   [] {
                     return TInputs{{RandomImage(13), RandomImage(14)}, {}, {}, {{0.3f, 0, 0, 0}}};
                   },
                   [](const TInputs& in, int x, int y) {
                     TRgba a = At(in.stages[0], x, y), b = At(in.stages[1], x, y), out{};
                     // Every channel, alpha included, mixes with a fixed 0.3.
                     for (size_t ch = 0; ch < 4; ++ch) out[ch] = Lerp(a[ch], b[ch], 0.3f);
                     return out;
                   }});
  return cases;
}

class ShaderTest : public test::GlFixture {
 protected:
  // A luminance bitmap gets a luminance texture. Point filtering is asked for so that each pixel
  // reads one texel.
  TRef<T3DTexture> Upload(const TBitmap& b) {
    const int kind = b.Format() == TPixelFormat::L8 ? kTexManagedLum : kTexManagedArgb;
    auto t = R().CreateTexture(kind, b.Width(), b.Height(), 1);
    t->Settings().filter = TFilter::Point;
    EXPECT_TRUE(t->Surface(0)->WriteBitmap(b, 0, 0));
    return t;
  }

  // Draws the shader over a kSize² target; the maximum blend against transparent black
  // keeps its output as it is.
  TBitmap Run(const TShaderSource& source, const TInputs& in) {
    auto shader = R().CreateShader(true, ShaderCode(source));
    EXPECT_TRUE(shader) << source.name;
    // Holds references so every texture lives until the draw is done.
    std::vector<TRef<T3DTexture>> keep;
    std::vector<T3DTexture*> stages;
    for (const TBitmap& b : in.stages) {
      keep.push_back(Upload(b));
      stages.push_back(keep.back().Get());
    }
    for (const auto& [stage, b] : in.extra) {
      keep.push_back(Upload(b));
      R().SetTexture(stage, keep.back().Get());
    }
    std::vector<TRef<TVolumeTexture>> volumes;
    for (const auto& [stage, b] : in.volumes) {
      volumes.push_back(R().CreateVolumeTexture(32, 32, 32));
      *volumes.back()->LockBox(false) = b;
      EXPECT_TRUE(volumes.back()->UnlockBox());
      R().SetVolumeTexture(stage, volumes.back().Get());
    }
    auto target = R().CreateTexture(kTexTargetPremul, kSize, kSize, 1);
    auto surface = target->Surface(0);
    R().SetRenderTarget(surface.Get());
    R().SetViewport({0, 0, kSize, kSize}, 0, 1);
    // Cleared to transparent black, so maximum blending leaves the shader's output as it is.
    R().Clear({}, kClearTarget, 0, 0);
    R().SetBlendMode(TBlendMode::Maximum);
    R().SetShader(shader.Get());
    if (!in.constants.empty()) {
      R().SetShaderConstants(true, 0, in.constants[0].data(),
                             static_cast<int>(in.constants.size()));
    }
    auto quad = Quad(0, 0, kSize, kSize, kVertexColor);
    EXPECT_TRUE(
        R().Draw(stages.data(), static_cast<int>(stages.size()), kDrawTextured, quad.Get(), 2));
    R().SetShader(nullptr);
    // Resets the shader and every sampler so that the next run starts with none bound.
    for (int i = 0; i < kMaxSamplers; ++i) R().SetTexture(i, nullptr);
    TBitmap out;
    EXPECT_TRUE(R().CopySurfaceToBitmap(surface.Get(), out));
    return out;
  }
};

TEST_F(ShaderTest, EveryShaderMatchesItsFormulaWithinOneStep) {
  std::vector<std::string> covered;
  for (const TShaderCase& c : Cases()) {
    SCOPED_TRACE(c.shader);
    const TShaderSource* source = FindShader(c.shader);
    ASSERT_NE(source, nullptr);
    covered.push_back(c.shader);
    const TInputs in = c.inputs();
    const TBitmap out = Run(*source, in);
    ASSERT_EQ(out.Width(), kSize);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const TRgba want = c.expected(in, x, y);
        const TRgba got = Unpack(out.Pixel(x, y));
        for (size_t ch = 0; ch < 4; ++ch) {
          // The target stores only 0..1, so formula values outside that range are clamped before
          // comparing.
          const float w = std::clamp(want[ch], 0.0f, 1.0f);
          EXPECT_NEAR(got[ch] * 255, w * 255, 1.0)
              << "pixel " << x << "," << y << " channel " << ch;
        }
      }
    }
  }
  // Every shader listed must have been run by some case.
  for (const TShaderSource& s : Shaders()) {
    EXPECT_NE(std::find(covered.begin(), covered.end(), s.name), covered.end()) << s.name;
  }
  // Fourteen distinct names appear among the cases above.
  EXPECT_EQ(Shaders().size(), 14u);
}

TEST_F(ShaderTest, MendedFormulas) {
  // Chroma key: U above the key and V below by the same amount is far from the key.
  const TShaderCase* keyed = nullptr;
  // Kept in a local so that the pointer into it stays valid.
  auto cases = Cases();
  for (const auto& c : cases) {
    if (c.shader == "color_grade_chromakey") keyed = &c;
  }
  ASSERT_NE(keyed, nullptr);
  TInputs in = keyed->inputs();
  TBitmap out = Run(*FindShader("color_grade_chromakey"), in);
  // k = 0.2 (a signed sum gives 0 and alpha 0): alpha = 0.2² × 5² × v.a, about v.a.
  EXPECT_NEAR(static_cast<double>(out.Pixel(0, 0) >> 24), kVertexColor >> 24, 4.0);
  // Premultiplied shaders: alpha 0 gives transparent black, not a division by zero.
  for (const char* name : {"premul", "premul2", "premul3"}) {
    SCOPED_TRACE(name);
    TInputs pair{{RandomImage(20), RandomImage(21)}, {}, {}, {}};
    // With both alphas zero, every premultiplied formula would divide by zero without its guard.
    pair.stages[0].SetPixel(0, 0, 0x00FFFFFF);
    pair.stages[1].SetPixel(0, 0, 0x00FFFFFF);
    EXPECT_EQ(Run(*FindShader(name), pair).Pixel(0, 0), 0u);
  }
  EXPECT_EQ(FindShader("nonsense"), nullptr);
}

// A colour profile's identity table (lattice value of step i: 8i + i/4) graded through a
// coloring texture gives the picture back.
TEST_F(ShaderTest, AnIdentityTableGradesToThePicture) {
  auto table = std::make_shared<TBitmap>(32, 1024);
  // i = 0 gives 0 and i = 31 gives 248 + 7 = 255, so the lattice spans the whole byte range.
  auto lattice = [](int i) { return static_cast<uint32_t>(8 * i + i / 4); };
  for (int b = 0; b < 32; ++b) {
    for (int g = 0; g < 32; ++g) {
      for (int r = 0; r < 32; ++r) {
        table->SetPixel(r, b * 32 + g,
                        0xFF000000u | lattice(r) << 16 | lattice(g) << 8 | lattice(b));
      }
    }
  }
  auto coloring = MakeRef<TCustomColoringTexture>(*screen_, table);
  ASSERT_NE(coloring->Volume(), nullptr);
  const TBitmap picture = RandomImage(30);
  auto texture = Upload(picture);
  auto shader = R().CreateShader(true, ShaderCode(*FindShader("color_grading")));
  auto target = R().CreateTexture(kTexTargetPremul, kSize, kSize, 1);
  auto surface = target->Surface(0);
  R().SetRenderTarget(surface.Get());
  R().SetViewport({0, 0, kSize, kSize}, 0, 1);
  R().Clear({}, kClearTarget, 0, 0);
  R().SetBlendMode(TBlendMode::Maximum);
  R().SetShader(shader.Get());
  // Both volumes are the same table; the constant t = 0 would select the first of them anyway.
  R().SetVolumeTexture(1, coloring->Volume());
  R().SetVolumeTexture(2, coloring->Volume());
  const float t[4] = {0, 0, 0, 0};
  R().SetShaderConstants(true, 0, t, 1);
  // A white vertex colour leaves the picture's colours as the volume coordinates.
  auto quad = Quad(0, 0, kSize, kSize, 0xFFFFFFFF);
  T3DTexture* stages[] = {texture.Get()};
  ASSERT_TRUE(R().Draw(stages, 1, kDrawTextured, quad.Get(), 2));
  TBitmap out;
  ASSERT_TRUE(R().CopySurfaceToBitmap(surface.Get(), out));
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const TRgba want = At(picture, x, y), got = Unpack(out.Pixel(x, y));
      for (size_t ch = 0; ch < 4; ++ch) {
        // The tolerance is two steps, since the lattice is only close to linear between its
        // points.
        EXPECT_NEAR(got[ch] * 255, want[ch] * 255, 2.0) << x << "," << y << " channel " << ch;
      }
    }
  }
}

}  // namespace
}  // namespace dax::gfx
