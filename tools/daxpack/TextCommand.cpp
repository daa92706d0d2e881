// daxpack text: makes a text's bitmap as the player makes it, from a show's stored outlines or
// from the machine's fonts, and says where its outlines came from.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "OpenShow.h"
#include "container/ShowLocator.h"
#include "foundation/Numbers.h"
#include "image/PngLoader.h"
#include "show/SlideHost.h"
#include "text/TextKey.h"
#include "text/TextProducer.h"

namespace dax::daxpack {
namespace {

constexpr const char* kUsage =
    "usage: daxpack text [SHOW] [--font NAME] [--style LIST] [--align 0|1|2] [--spacing N] "
    "--line TEXT... OUT.png\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "daxpack text: %s\n", message.c_str());
  return 1;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "daxpack text: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Keys hold CR LF between lines: printed escaped, so that each report stays one line.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

int RunText(const std::vector<std::string>& args) {
  text::TTextParams params;
  params.fontName = "Arial";  // a text object's default font
  params.align = 1;           // and its default alignment
  std::vector<std::string> plain;
  bool lines = false;
  bool lastWasLine = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Consumes the next argument into `out`; returns false when none is left.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--font") {
      if (!value(v) || v.empty()) return Usage("--font needs a name");
      params.fontName = v;
    } else if (a == "--style") {
      if (!value(v)) return Usage("--style needs a list (Bold,Italic,Underline,StrikeOut)");
      params.style = text::ParseStyleList(v);
      // The list is accepted only when StyleList gives back text of the same length as the input.
      // The message ties this to the names Bold, Italic, Underline and StrikeOut in that order. An
      // empty list passes.
      if (text::StyleList(params.style).size() != v.size() && !v.empty())
        return Usage("--style takes Bold, Italic, Underline, StrikeOut in that order");
    } else if (a == "--align") {
      // A missing value gives nullopt and so the same usage message as a bad one.
      auto n = value(v) ? ParseInt64(v) : std::nullopt;
      if (!n || *n < 0 || *n > 2) return Usage("--align is 0, 1 or 2");
      params.align = static_cast<int>(*n);
    } else if (a == "--spacing") {
      auto n = value(v) ? ParseInt64(v) : std::nullopt;
      if (!n || *n < -1000 || *n > 1000) return Usage("--spacing is an integer from -1000 to 1000");
      params.lineSpacing = static_cast<double>(*n);
    } else if (a == "--line") {
      // Every argument up to the next option is a line.
      lines = true;
      // Collection stops at the next argument starting with "--", so a line cannot itself start
      // with "--". In "--line Hello out.png" both words are taken as lines, and lastWasLine is
      // true.
      while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
        params.lines.push_back(args[++i]);
        lastWasLine = i + 1 == args.size();
      }
    } else if (a.rfind("--", 0) == 0) {
      return Usage("unknown option " + a);
    } else {
      plain.push_back(a);
    }
  }
  // OUT.png is the last argument; after --line it was read as a line.
  std::string outPath;
  // The final argument is moved back out of the lines when --line consumed it; otherwise it is the
  // last bare argument.
  if (lastWasLine) {
    outPath = params.lines.back();
    params.lines.pop_back();
  } else if (!plain.empty()) {
    outPath = plain.back();
    plain.pop_back();
  }
  // "--line out.png" alone leaves no line once OUT.png is taken back, and ends here.
  if (!lines || params.lines.empty()) return Usage("no --line given");
  if (outPath.empty() || plain.size() > 1) return Usage("give OUT.png last (and SHOW first)");

  std::unique_ptr<container::TDaxShowLocator> locator;
  TRef<show::TDaxSlideHost> host;
  // Without SHOW, no host is made, and the store is created with no accessor and an empty
  // font-cache key.
  if (plain.size() == 1) {
    std::string error;
    locator = OpenShowLocator(plain[0], error);
    if (!locator) return Fail(error);
    // The host shares the locator's accessor, so the locator must outlive it. Declaring the
    // locator before the host makes it the later of the two to be destroyed.
    host = MakeRef<show::TDaxSlideHost>(TRef<container::TFileAccessor>::Share(&locator->Accessor()),
                                        nullptr);
  }

  const std::string key = text::MakeTextKey(params);
  TRef<text::TTextBitmapStore> store = text::TTextBitmapStore::Create(
      key, host ? &host->Accessor() : nullptr, host ? host->FontCacheKey() : std::string());
  if (!store) return Fail("the text cannot be laid out");
  const text::TObtainedText& source = store->Source();
  image::TLevelBitmap bitmap;
  try {
    // Making the bitmap can throw; the exception's text is reported through Fail.
    bitmap = store->GetMipLevel(0);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (!bitmap || bitmap->Empty()) return Fail("the text gave no bitmap");
  if (!image::WritePng(*bitmap, outPath)) return Fail("cannot write " + outPath);

  std::printf("key: %s\n", OneLine(key).c_str());
  std::printf("entry: %s (%s)\n", OneLine(source.entryName).c_str(),
              source.stored ? "found" : "missing");
  // A font in the source means the outlines came from that machine font. Otherwise they are the
  // show's stored outlines under the requested name.
  if (source.font)
    std::printf("font: %s -> %s, %s\n", params.fontName.c_str(), source.font->family.c_str(),
                source.font->file.c_str());
  else
    std::printf("font: %s -> %s, stored outlines\n", params.fontName.c_str(),
                params.fontName.c_str());
  std::printf("size: %dx%d\n", bitmap->Width(), bitmap->Height());
  return 0;
}

}  // namespace

DAXPACK_COMMAND("text",
                "text [SHOW] [--font NAME] [--style LIST] [--align 0|1|2] [--spacing N]\n"
                "    --line TEXT... OUT.png   make a text's bitmap as the player makes it",
                RunText);

}  // namespace dax::daxpack
