// daxpack: packs, lists, extracts and inspects shows.
#include <cstdio>
#include <exception>
#include <map>

#include "Command.h"
#include "app/Runtime.h"

namespace dax::daxpack {
namespace {
// A function-local static is built on first use, so RegisterCommand works even when called from
// another file's static initializer before main.
std::map<std::string, TCommandInfo>& Commands() {
  static std::map<std::string, TCommandInfo> commands;
  return commands;
}

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: daxpack COMMAND [ARGS]\n\ncommands:\n");
  // The map is ordered by name, so the usage lines come out alphabetically.
  for (auto& [name, info] : Commands()) std::fprintf(out, "  %s\n", info.usage.c_str());
}
}  // namespace

bool RegisterCommand(TCommandInfo info) {
  // The name is copied before info is moved into emplace. It returns false, keeping the first
  // entry, when the name is already taken.
  std::string name = info.name;
  return Commands().emplace(name, std::move(info)).second;
}

int RunListing(const std::string& name, const std::vector<std::string>& args,
               const std::function<std::string(bool json)>& make) {
  // Only "--json" is accepted, any number of times. Any other argument returns 2 before make runs.
  bool json = false;
  for (const std::string& a : args) {
    if (a != "--json") {
      std::fprintf(stderr, "daxpack %s: unexpected argument \"%s\"\n", name.c_str(), a.c_str());
      return 2;
    }
    json = true;
  }
  const std::string text = make(json);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushing surfaces buffered write errors, such as a closed pipe, as exit code 1.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "daxpack %s: cannot write to standard output\n", name.c_str());
    return 1;
  }
  return 0;
}

}  // namespace dax::daxpack

int main(int argc, char** argv) {
  using namespace dax::daxpack;
  // Everything process-wide for the whole run; put back as main returns.
  dax::app::TRuntime runtime;
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  std::string name = argv[1];
  if (name == "help" || name == "-h" || name == "--help") {
    PrintUsage(stdout);
    return 0;
  }
  auto it = Commands().find(name);
  if (it == Commands().end()) {
    std::fprintf(stderr, "daxpack: unknown command \"%s\"\n", name.c_str());
    PrintUsage(stderr);
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  // An exception escaping a command prints its message and exits 1.
  try {
    return it->second.run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
