// daxpack transitions: the kinds of transition this player plays and the options each reads
// from a show, with their defaults and ranges, for authors.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "foundation/Numbers.h"
#include "show/ShowInfo.h"
#include "transitions/TransitionKinds.h"

namespace dax::daxpack {
namespace {

using show::TEffectParam;
using show::TEffectParamType;

// Seed reads as int and Smoothness as float; a value outside the switch gives an empty name.
std::string_view TypeName(TEffectParamType type) {
  switch (type) {
    case TEffectParamType::FlagList:
      return "flags";
    case TEffectParamType::Bool:
      return "bool";
    case TEffectParamType::Int:
    case TEffectParamType::Seed:
      return "int";
    case TEffectParamType::Float:
    case TEffectParamType::Smoothness:
      return "float";
    case TEffectParamType::Color:
      return "color";
  }
  return "";
}

// The default as the document would write it.
std::string DefaultText(const TEffectParam& p) {
  switch (p.type) {
    case TEffectParamType::FlagList:
      // A flag list's default is one '0' per position, whatever defaultValue holds; 4 positions
      // give "0000".
      return std::string(p.positions.size(), '0');
    case TEffectParamType::Bool:
      return p.defaultValue != 0 ? "1" : "0";
    case TEffectParamType::Color: {
      // The low byte is printed first, so 0x00332211 gives "#112233". The eight-byte buffer fits
      // '#', six digits and the terminator.
      const auto ref = static_cast<uint32_t>(p.defaultValue);
      char buf[8];
      std::snprintf(buf, sizeof buf, "#%02X%02X%02X", ref & 0xFF, ref >> 8 & 0xFF,
                    ref >> 16 & 0xFF);
      return buf;
    }
    default:
      return show::JsonNumber(p.defaultValue);
  }
}

// Equal bounds mean there is no range, so 0..0 is not printed.
bool HasRange(const TEffectParam& p) {
  return p.minimum < p.maximum;
}

// The options a document can write: rows without a key are the player's own.
std::vector<const TEffectParam*> DocumentOptions(const transitions::TTransitionKind& kind) {
  std::vector<const TEffectParam*> out;
  for (const TEffectParam& p : kind.options)
    if (!p.key.empty()) out.push_back(&p);
  return out;
}

std::string Text() {
  std::string out;
  for (const transitions::TTransitionKind& kind : transitions::TransitionKinds()) {
    // Each kind takes a header line, then its help indented on the next line. Each option follows
    // on its own indented line: key, type, flag count for flag lists, default, range when there is
    // one, and help.
    out += std::string(kind.name) + "  kind " + FormatInt(kind.kind) + "  " +
           std::string(transitions::FamilyName(kind.family)) + "\n    " + std::string(kind.help) +
           "\n";
    for (const TEffectParam* p : DocumentOptions(kind)) {
      out += "    " + std::string(p->key) + "  " + std::string(TypeName(p->type)) +
             (p->type == TEffectParamType::FlagList ? "(" + FormatInt(p->positions.size()) + ")"
                                                    : "") +
             "  default " + DefaultText(*p);
      if (HasRange(*p))
        out += "  range " + show::JsonNumber(p->minimum) + ".." + show::JsonNumber(p->maximum);
      out += "  " + std::string(p->help) + "\n";
    }
  }
  return out;
}

std::string Json() {
  std::string out = "[";
  bool firstKind = true;
  for (const transitions::TTransitionKind& kind : transitions::TransitionKinds()) {
    out += firstKind ? "\n" : ",\n";
    firstKind = false;
    // Commas go before every element but the first, in both the kinds and their options.
    out += "  {\"name\": " + show::JsonString(std::string(kind.name)) +
           ", \"kind\": " + FormatInt(kind.kind) +
           ", \"family\": " + show::JsonString(std::string(transitions::FamilyName(kind.family))) +
           ", \"help\": " + show::JsonString(std::string(kind.help)) + ", \"options\": [";
    bool first = true;
    for (const TEffectParam* p : DocumentOptions(kind)) {
      out += first ? "\n" : ",\n";
      first = false;
      out += "    {\"key\": " + show::JsonString(std::string(p->key)) +
             ", \"type\": " + show::JsonString(std::string(TypeName(p->type)));
      if (p->type == TEffectParamType::FlagList)
        out += ", \"flags\": " + FormatInt(p->positions.size());
      // The default is always written as a JSON string, even for numbers, in the same text
      // DefaultText gives the listing.
      out += ", \"default\": " + show::JsonString(DefaultText(*p));
      if (HasRange(*p)) {
        out += ", \"min\": " + show::JsonNumber(p->minimum) +
               ", \"max\": " + show::JsonNumber(p->maximum);
      }
      out += ", \"help\": " + show::JsonString(std::string(p->help)) + "}";
    }
    // A kind with no document options closes as an empty "[]".
    out += first ? "]}" : "\n  ]}";
  }
  return out + "\n]\n";
}

int Run(const std::vector<std::string>& args) {
  // RunListing chooses the form through the json flag, and only that form is built.
  return RunListing("transitions", args, [](bool json) { return json ? Json() : Text(); });
}

}  // namespace

DAXPACK_COMMAND("transitions", "transitions [--json]   the kinds of transition and their options",
                Run);

}  // namespace dax::daxpack
