// Small show documents built in code for the show-model tests.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "container/FileAccessor.h"
#include "foundation/RefObject.h"
#include "ini/IniFile.h"
#include "show/DaxSource.h"
#include "show/OpenedShow.h"

namespace dax::show::test {

inline TRef<ini::TIniFile> Doc(std::string_view text) {
  auto doc = MakeRef<ini::TIniFile>();
  doc->LoadFromText(text);
  return doc;
}

// The source only keeps the accessor: plain disk files do.
inline TRef<TDaxSource> Source(std::string_view text, const std::string& program = "daxviewer") {
  return MakeRef<TDaxSource>(container::DefaultAccessor(), Doc(text), program);
}

// A show as the players get it, on plain disk files, without pictures.
inline TRef<const TOpenedShow> Opened(std::string_view text) {
  TRef<ini::TIniFile> doc = Doc(text);
  TShowOptions options = TShowOptions::Read(*doc);
  return MakeRef<TOpenedShow>(container::DefaultAccessor(), TRef<const ini::TIniFile>(doc), nullptr,
                              std::move(options));
}

// Slides 1..n with sync positions, each slide's effect object given as text.
inline std::string Show(const std::string& main, const std::string& effects,
                        const std::vector<std::pair<int, std::string>>& slides) {
  std::string text = "[Main]\n" + main + "object TheEffect:AnEffect\n" + effects + "end\n";
  text += "[Times]\nopt_slidescount=" + std::to_string(slides.size()) + "\n";
  for (size_t i = 0; i < slides.size(); ++i)
    text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(slides[i].first) + "\n";
  for (size_t i = 0; i < slides.size(); ++i) {
    text += "[Slide" + std::to_string(i + 1) + "]\n";
    if (!slides[i].second.empty())
      text += "object TheEffect:AnEffect\n" + slides[i].second + "end\n";
  }
  return text;
}

inline std::string Flags(const TDaxEffect& e) {
  return e.FlagsText();
}

}  // namespace dax::show::test
