// Texts made on several threads at once, as slide loaders of two open shows make them: the font
// source and the font cache are shared.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "text/TextKey.h"
#include "text/TextProducer.h"

namespace dax::text {
namespace {

TEST(TextThreadsTest, LoadersMakeTextsAtOnce) {
  TFontCache::Instance().Clear();
  auto make = [](const std::string& line, std::vector<int>* widths) {
    TTextParams params;
    params.fontName = "DejaVu Sans";
    params.lines = {line, line + " " + line};
    for (int i = 0; i < 3; ++i) {
      TRef<TTextBitmapStore> store = TTextBitmapStore::Create(MakeTextKey(params), nullptr, "");
      ASSERT_TRUE(store);
      image::TLevelBitmap bitmap = store->GetMipLevel(0);
      ASSERT_TRUE(bitmap);
      widths->push_back(bitmap->Width());
    }
  };
  std::vector<int> a, b;
  std::thread first(make, "Quick brown fox", &a);
  std::thread second(make, "jumps over the lazy dog", &b);
  first.join();
  second.join();
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  // The same text gives the same bitmap whichever thread vectorized its glyphs first.
  EXPECT_EQ(a[0], a[2]);
  EXPECT_EQ(b[0], b[2]);
  EXPECT_GT(b[0], a[0]);
}

}  // namespace
}  // namespace dax::text
