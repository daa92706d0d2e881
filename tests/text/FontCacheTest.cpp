#include <gtest/gtest.h>

#include "text/VectorText.h"

namespace dax::text {
namespace {

TGlyph Glyph(int16_t key) {
  TGlyph g;
  g.key = key;
  g.emSize = 10;
  g.path = {{0, 0, kPathMoveTo}, {1, 0, kPathLineTo}, {1, 1, kPathLineTo}, {0, 0, kPathClose}};
  return g;
}

TEST(FontCacheTest, OwnersKeepTheirCachesApartAndANewDefaultFontEmptiesThem) {
  TFontCache& cache = TFontCache::Instance();
  cache.Clear();
  TGlyphCache stored("Arial");
  stored.Add(Glyph(5));
  cache.AddCache("show-guid", stored);
  cache.AddGlyph("", "Arial", Glyph(7));  // a live glyph under a name a show also uses

  EXPECT_TRUE(cache.HasGlyph("show-guid", "Arial", 5));
  EXPECT_FALSE(cache.HasGlyph("show-guid", "Arial", 7));
  EXPECT_FALSE(cache.HasGlyph("", "Arial", 5));
  EXPECT_FALSE(cache.HasCache("show-guid", "arial"));  // exact names only
  EXPECT_EQ(cache.CacheCount(), 2u);

  // A second read of the same show's cache keeps the first.
  cache.AddCache("show-guid", TGlyphCache("Arial"));
  EXPECT_TRUE(cache.HasGlyph("show-guid", "Arial", 5));

  const std::string before = cache.DefaultFontName();
  cache.SetDefaultFontName(before);
  EXPECT_EQ(cache.CacheCount(), 2u);
  cache.SetDefaultFontName("Other Sans");
  EXPECT_EQ(cache.CacheCount(), 0u);
  cache.SetDefaultFontName(before);
}

}  // namespace
}  // namespace dax::text
