// daxviewer: plays a packed slide show.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/StartUp.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // The program's own path goes separately, so args holds only the words after it. Any
    // std::exception escaping the show ends with kExitShowFailed.
    return dax::app::RunDaxViewer(dax::app::OwnProgramPath(argv[0]), args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "daxviewer: %s\n", e.what());
    return dax::app::kExitShowFailed;
  }
}
