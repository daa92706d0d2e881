// daxpack filters: the colour filters a keyframe can carry and the keys each reads, with
// their defaults and ranges, for authors.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "foundation/Numbers.h"
#include "show/ObjectFilters.h"
#include "show/ShowInfo.h"

namespace dax::daxpack {
namespace {

using show::TFilterInfo;
using show::TFilterParamInfo;
using show::TFilterParamType;

// Returns an empty view for a value outside the three listed types.
std::string_view TypeName(TFilterParamType type) {
  switch (type) {
    case TFilterParamType::Number:
      return "number";
    case TFilterParamType::Color:
      return "color";
    case TFilterParamType::Choice:
      return "choice";
  }
  return "";
}

// The default as the document would write it.
std::string DefaultText(const TFilterParamInfo& p) {
  // For colours, only the low 24 bits are written: a default of 0xFF336699 is printed as
  // "#336699", with the alpha dropped. Choices have no default text.
  switch (p.type) {
    case TFilterParamType::Color: {
      char buf[8];
      // The eight bytes hold '#', six digits and the terminator.
      std::snprintf(buf, sizeof buf, "#%06X", static_cast<uint32_t>(p.def) & 0xFFFFFFu);
      return buf;
    }
    case TFilterParamType::Choice:
      return "";
    case TFilterParamType::Number:
      break;
  }
  return show::JsonNumber(p.def);
}

// Only numbers print a min and a max.
bool HasRange(const TFilterParamInfo& p) {
  return p.type == TFilterParamType::Number;
}

// 2 per channel, 3 cross-channel: whether a chain holding it grades through a volume.
int KindOf(const TFilterInfo& info) {
  // Creates a new filter instance on every call just to ask its kind.
  return static_cast<int>(info.create()->Kind());
}

std::string Text() {
  std::string out;
  // The registry is a chain linked by next, walked until it ends in null.
  for (const TFilterInfo* info = show::FilterRegistry(); info; info = info->next) {
    out += info->name + "  kind " + FormatInt(KindOf(*info)) + "  " + info->displayName + "\n";
    for (const TFilterParamInfo& p : info->create()->ParamTable()) {
      const std::string def = DefaultText(p);
      out += "    " + p.key + "  " + std::string(TypeName(p.type)) + "  default " +
             (def.empty() ? "\"\"" : def);
      if (HasRange(p)) out += "  range " + show::JsonNumber(p.min) + ".." + show::JsonNumber(p.max);
      out += "  " + p.displayName + "\n";
    }
  }
  return out;
}

std::string Json() {
  std::string out = "[";
  bool firstFilter = true;
  for (const TFilterInfo* info = show::FilterRegistry(); info; info = info->next) {
    // Each element after the first is preceded by a comma; the same pattern is used for the
    // options below.
    out += firstFilter ? "\n" : ",\n";
    firstFilter = false;
    out += "  {\"name\": " + show::JsonString(info->name) +
           ", \"kind\": " + FormatInt(KindOf(*info)) +
           ", \"display\": " + show::JsonString(info->displayName) + ", \"options\": [";
    bool first = true;
    for (const TFilterParamInfo& p : info->create()->ParamTable()) {
      out += first ? "\n" : ",\n";
      first = false;
      out += "    {\"key\": " + show::JsonString(p.key) +
             ", \"type\": " + show::JsonString(std::string(TypeName(p.type))) +
             ", \"code\": " + FormatInt(static_cast<int>(p.type)) +
             ", \"default\": " + show::JsonString(DefaultText(p));
      if (HasRange(p))
        out += ", \"min\": " + show::JsonNumber(p.min) + ", \"max\": " + show::JsonNumber(p.max);
      out += ", \"display\": " + show::JsonString(p.displayName) + "}";
    }
    // A filter without options closes as "[]}" on the same line.
    out += first ? "]}" : "\n  ]}";
  }
  return out + "\n]\n";
}

int Run(const std::vector<std::string>& args) {
  // RunListing handles "--json", the other arguments and the exit codes.
  return RunListing("filters", args, [](bool json) { return json ? Json() : Text(); });
}

}  // namespace

DAXPACK_COMMAND("filters", "filters [--json]   the colour filters and their options", Run);

}  // namespace dax::daxpack
