// Writes the two stored outline records from their in-memory form, as the authoring side
// stores them: little-endian, strings as UTF-16 after their length in characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/VectorText.h"

namespace dax::test {

std::vector<uint8_t> WriteCachedVectorText(const text::TCachedVectorText& vectorText);
std::vector<uint8_t> WriteGlyphCache(const text::TGlyphCache& cache);

// A show's two entries for a one-letter text of `font` whose letter is stored as a filled
// 100 × 100 square (80 above the baseline): no font draws that letter so. Name and bytes of
// the "VectTxt2: " and the "VectTextCache: " entry.
std::vector<std::pair<std::string, std::string>> SquareLetterEntries(const std::string& font,
                                                                     const std::string& styles,
                                                                     const std::string& letter);

// Field by field, for records a test damages on purpose.
class TRecordWriter {
 public:
  void Int(int32_t value) { Little(static_cast<uint32_t>(value), 4); }
  void Short(int16_t value) { Little(static_cast<uint16_t>(value), 2); }
  void Float(float value);
  void String(std::string_view utf8);

  // Offset of the next field, to cut a record there.
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Little(uint32_t value, int bytes);
  std::vector<uint8_t> bytes_;
};

}  // namespace dax::test
