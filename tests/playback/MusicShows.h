// Show documents with a soundtrack, as text, for the soundtrack's tests.
#pragma once

#include <string>
#include <vector>

namespace dax::playback::test {

inline std::string Obj(const std::string& type, const std::string& body) {
  return "object o:" + type + "\n" + body + "end\n";
}

// `root` goes before the first section (where the show's "Music" object lives); slide i ends
// at ends[i] and holds bodies[i].
inline std::string ShowText(const std::string& root, const std::string& main,
                            const std::vector<int>& ends,
                            const std::vector<std::string>& bodies = {},
                            const std::string& more = "") {
  std::string text =
      root + "[Main]\n" + main + "[Times]\nopt_slidescount=" + std::to_string(ends.size()) + "\n";
  for (size_t i = 0; i < ends.size(); ++i)
    text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(ends[i]) + "\n";
  for (size_t i = 0; i < ends.size(); ++i)
    text += "[Slide" + std::to_string(i + 1) + "]\n" + (i < bodies.size() ? bodies[i] : "");
  return text + more;
}

}  // namespace dax::playback::test
