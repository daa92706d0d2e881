// Macros in texts ("<%SlideIndex%>", "<%MainImg.FileName%>", ...) replaced by values their
// owner supplies.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace dax::text {

// The macros asked of the owner, in the order they are replaced.
constexpr std::array<std::string_view, 22> kOwnerMacros = {
    "<%SlideIndex%>",
    "<%SlidesCount%>",
    "<%MainImg.Width%>",
    "<%MainImg.Height%>",
    "<%MainImg.Exif.Comment%>",
    "<%MainImg.Exif.Description%>",
    "<%MainImg.PathNameExt%>",
    "<%MainImg.IPTC.DocumentTitle%>",
    "<%MainImg.IPTC.SpecialInstructions%>",
    "<%MainImg.IPTC.AuthorByline%>",
    "<%MainImg.IPTC.AuthorTitle%>",
    "<%MainImg.IPTC.City%>",
    "<%MainImg.IPTC.Sublocation%>",
    "<%MainImg.IPTC.ProvinceState%>",
    "<%MainImg.IPTC.Country%>",
    "<%MainImg.IPTC.OTR%>",
    "<%MainImg.IPTC.Headline%>",
    "<%MainImg.IPTC.Credits%>",
    "<%MainImg.IPTC.Source%>",
    "<%MainImg.IPTC.Copyright%>",
    "<%MainImg.IPTC.CaptionDescription%>",
    "<%MainImg.IPTC.CaptionWriter%>",
};
// Derived from the value of "<%MainImg.PathNameExt%>" (and, for the date and time, of
// "<%MainImg.Exif.DateTime%>", which the owner answers).
constexpr std::array<std::string_view, 7> kDerivedMacros = {
    "<%MainImg.FileName%>",   "<%MainImg.PathName%>",   "<%MainImg.FileNameExt%>",
    "<%MainImg.FolderPath%>", "<%MainImg.FolderName%>", "<%MainImg.Exif.Date%>",
    "<%MainImg.Exif.Time%>",
};
constexpr std::string_view kDateTimeMacro = "<%MainImg.Exif.DateTime%>";

// Longest expanded text; the rest is cut.
constexpr size_t kMaxExpandedText = 64 * 1024;

// Gives the value of one macro (as spelled in the lists above); called only for macros the
// text holds.
using TMacroValue = std::function<std::string(std::string_view macro)>;

// Replaces every macro (any case) in one pass: values are never scanned again. An empty
// result becomes one space.
std::string Dax_MacrosToTextParser(std::string_view text, const TMacroValue& value);

}  // namespace dax::text
