/*
 * Turns an opened show into a report for inspection. DescribeShow reads the source once into a
 * TShowSummary, slide by slide. FormatShowJson and FormatShowText then render that summary and
 * never touch the source again, so the summary must be built first. The JSON helpers escape
 * strings and write non-finite numbers as null, so the output always stays valid JSON.
 */
#include "show/ShowInfo.h"

#include <cmath>
#include <cstdio>

#include "foundation/Numbers.h"

namespace dax::show {

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// JSON has no NaN or infinity, so those become null; finite values go through FormatFloat with 6.
std::string JsonNumber(double v) {
  return std::isfinite(v) ? FormatFloat(v, 6) : "null";
}

namespace {

// Milliseconds for the plain-text report, through FormatFloat with 3.
std::string Ms(double v) {
  return FormatFloat(v, 3);
}

// "#RRGGBB" rather than the COLORREF's number, whose byte order (red low) misleads readers.
std::string HexColor(uint32_t colorRef) {
  // Eight bytes hold '#', six hex digits and the terminator; the masks keep each field to two
  // digits. For example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33, so the text is
  // "#996633".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", colorRef & 0xFF, (colorRef >> 8) & 0xFF,
                (colorRef >> 16) & 0xFF);
  return buf;
}

// Writes one member per parameter, in Params() order, with the JSON type chosen by the parameter's
// type.
std::string JsonParams(const TDaxEffect& e) {
  std::string out = "{";
  for (const TEffectParam& p : e.Params()) {
    // A size above 1 means a member already follows the opening brace, so a separator is needed.
    if (out.size() > 1) out += ", ";
    out += JsonString(std::string(p.name)) + ": ";
    switch (p.type) {
      case TEffectParamType::FlagList:
        out += JsonString(e.FlagsText(p.name));
        break;
      case TEffectParamType::Bool:
        out += e.Bool(p.name) ? "true" : "false";
        break;
      case TEffectParamType::Int:
      case TEffectParamType::Seed:
        out += FormatInt(e.Int(p.name));
        break;
      case TEffectParamType::Float:
        out += JsonNumber(e.Float(p.name));
        break;
      case TEffectParamType::Color:
        out += JsonString(HexColor(e.Color(p.name)));
        break;
      // Smoothness is read from the effect as a whole, not by the parameter's name.
      case TEffectParamType::Smoothness:
        out += JsonNumber(e.Smoothness());
        break;
    }
  }
  return out + "}";
}

}  // namespace

const char* EndModeName(TEndMode mode) {
  switch (mode) {
    case TEndMode::Close:
      return "close";
    case TEndMode::Stop:
      return "stop";
    // Any mode other than Close or Stop reads as "repeat".
    default:
      return "repeat";
  }
}

TShowSummary DescribeShow(TDaxSource& source) {
  // This is set on the source before any transition below is read, and it stays set after
  // DescribeShow returns.
  source.SetRepeatableEffects(true);
  TShowSummary s;
  s.version = source.Document().ReadString("Main", "DaxVersion", "");
  s.designWidth = source.DesignWidth();
  s.designHeight = source.DesignHeight();
  s.endMode = EndModeName(source.EndMode());
  s.slideCount = source.SlideCount();
  s.duration = source.ShowDuration();
  s.screenSaver = source.ScreenSaverMode();
  s.defaultTransition = source.DefaultTransitionDuration();
  s.poolSize = source.PoolCount();
  const TSlideInfoList& list = source.SlideList();
  for (int64_t i = 0; i < list.Count(); ++i) {
    TSlideSummary slide;
    // The index is 1-based for readers, while every call to the source uses the 0-based i.
    slide.index = i + 1;
    slide.timing = list[static_cast<size_t>(i)];
    slide.slideId = slide.timing.slideId;
    TSlideTransition t = source.SlideTransition(i);
    // Without an effect, hasTransition stays false and the formatters print null or "no
    // transition".
    if (t.effect) {
      slide.hasTransition = true;
      slide.transitionType = t.effect->type;
      slide.transitionKind = std::string(EffectTypeName(t.effect->type));
      slide.transitionDuration = t.duration;
      slide.transitionName = t.effect->name;
      slide.transitionSmoothness = t.smoothness;
      slide.transitionFlags = t.effect->FlagsText();
      slide.transition = t.effect;
    }
    // Only Loop reads a period, through the out-parameter; any kind other than Pause or Loop
    // becomes "none".
    switch (source.SlideEndActionKind(i)) {
      case TSlideEndAction::Pause:
        slide.endAction = "pause";
        break;
      case TSlideEndAction::Loop:
        slide.endAction = "loop";
        source.SlideEndAction(i, slide.loopPeriod);
        break;
      default:
        slide.endAction = "none";
    }
    source.SlideRunApp(i, slide.runApp);
    s.slides.push_back(std::move(slide));
  }
  return s;
}

// extraMembers is appended raw after the slides array. It must already be well-formed JSON members
// with no leading comma. The object ends with a newline.
std::string FormatShowJson(const TShowSummary& s, std::string_view extraMembers) {
  std::string out = "{";
  out += "\"version\": " + JsonString(s.version);
  out += ", \"designWidth\": " + FormatInt(s.designWidth);
  out += ", \"designHeight\": " + FormatInt(s.designHeight);
  out += ", \"endMode\": " + JsonString(s.endMode);
  out += ", \"slideCount\": " + FormatInt(s.slideCount);
  out += ", \"duration\": " + JsonNumber(s.duration);
  out += std::string(", \"screenSaver\": ") + (s.screenSaver ? "true" : "false");
  out += ", \"defaultTransition\": " + JsonNumber(s.defaultTransition);
  out += ", \"poolSize\": " + FormatInt(static_cast<int64_t>(s.poolSize));
  out += ", \"slides\": [";
  for (size_t i = 0; i < s.slides.size(); ++i) {
    const TSlideSummary& slide = s.slides[i];
    if (i > 0) out += ", ";
    out += "{\"index\": " + FormatInt(slide.index);
    out += ", \"slideId\": " + JsonString(slide.slideId);
    out += ", \"start\": " + JsonNumber(slide.timing.start);
    out += ", \"end\": " + JsonNumber(slide.timing.end);
    out += ", \"transitionIn\": " + JsonNumber(slide.timing.transitionIn);
    out += ", \"endWithNext\": " + JsonNumber(slide.timing.endWithNext);
    out += ", \"transition\": ";
    if (slide.hasTransition) {
      out += "{\"kind\": " + JsonString(slide.transitionKind);
      out += ", \"type\": " + FormatInt(slide.transitionType);
      out += ", \"duration\": " + JsonNumber(slide.transitionDuration);
      out += ", \"name\": " + JsonString(slide.transitionName);
      out += ", \"flags\": " + JsonString(slide.transitionFlags);
      out += ", \"smoothness\": " + JsonNumber(slide.transitionSmoothness);
      // The params member needs the effect pointer, not just hasTransition, because a summary may
      // carry the flag without the effect.
      if (slide.transition) out += ", \"params\": " + JsonParams(*slide.transition);
      out += "}";
    } else {
      out += "null";
    }
    out += ", \"endAction\": " + JsonString(slide.endAction);
    // loopPeriod is written only for looping slides, so it is absent otherwise rather than null.
    if (slide.endAction == "loop") out += ", \"loopPeriod\": " + JsonNumber(slide.loopPeriod);
    out += ", \"runApp\": " + JsonString(slide.runApp);
    out += "}";
  }
  out += "]";
  if (!extraMembers.empty()) out += ", " + std::string(extraMembers);
  out += "}\n";
  return out;
}

std::string FormatShowText(const TShowSummary& s) {
  std::string out;
  // An empty version prints as "-" so the column is never blank.
  out += "Version:        " + (s.version.empty() ? std::string("-") : s.version) + "\n";
  out += "Design size:    " + FormatInt(s.designWidth) + " x " + FormatInt(s.designHeight) + "\n";
  out += "End mode:       " + s.endMode + "\n";
  out += std::string("Screen saver:   ") + (s.screenSaver ? "yes" : "no") + "\n";
  out += "Slides:         " + FormatInt(s.slideCount) + ", " + Ms(s.duration) + " ms\n";
  out += "Random pool:    " + FormatInt(static_cast<int64_t>(s.poolSize)) +
         " transitions, default " + Ms(s.defaultTransition) + " ms\n";
  for (const TSlideSummary& slide : s.slides) {
    out += "  " + FormatInt(slide.index) + ". " + Ms(slide.timing.start) + " - " +
           Ms(slide.timing.end) + " ms";
    // The slide id is quoted only when present; unlike the JSON output, it is not escaped.
    if (!slide.slideId.empty()) out += " \"" + slide.slideId + "\"";
    if (slide.hasTransition)
      out += ", " + slide.transitionKind + " " + Ms(slide.transitionDuration) + " ms (in " +
             Ms(slide.timing.transitionIn) + " ms)";
    else
      out += ", no transition";
    if (slide.endAction == "loop")
      out += ", loops every " + Ms(slide.loopPeriod) + " ms";
    else if (slide.endAction == "pause")
      out += ", pauses";
    // The run-app text is shown only when it is non-empty.
    if (!slide.runApp.empty()) out += ", runs " + slide.runApp;
    out += "\n";
  }
  return out;
}

}  // namespace dax::show
