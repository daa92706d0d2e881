/*
 * Checks that Dax_MacrosToTextParser replaces each owner macro in a text with the value its
 * callback returns, and that it matches macro names in any letter case. It also checks that path,
 * date and time parts are derived from one asked value. TOwner supplies the callback from a table
 * and records every macro it was asked for, so each test can check both the output and which
 * questions reached the owner. Further cases cover text that must be left untouched, values that
 * are never rescanned, the length cap on the result, and the single space returned when nothing
 * remains.
 */
#include <gtest/gtest.h>

#include <map>

#include "foundation/Strings.h"
#include "text/Macros.h"

namespace dax::text {
namespace {

// An owner answering from a table and recording what it was asked.
struct TOwner {
  // Keyed with std::less<> so find can take the string_view the parser hands over without building
  // a std::string first.
  std::map<std::string, std::string, std::less<>> values;
  // Every macro name passed to the callback, in call order, including names the table does not
  // hold.
  std::vector<std::string> asked;

  TMacroValue Callback() {
    // The lambda captures this, so the callback must not outlive the owner; each call is recorded
    // before the lookup.
    return [this](std::string_view macro) {
      asked.emplace_back(macro);
      auto it = values.find(macro);
      // An unknown macro yields an empty string, not a failure.
      return it == values.end() ? std::string() : it->second;
    };
  }
  // Builds a new callback for each call, but asked keeps growing across Expand calls until a test
  // clears it.
  std::string Expand(std::string_view text) { return Dax_MacrosToTextParser(text, Callback()); }
};

TEST(MacrosTest, EveryOwnerMacroIsReplacedInAnyCase) {
  for (std::string_view macro : kOwnerMacros) {
    SCOPED_TRACE(macro);
    TOwner owner;
    // substr(2, 6) skips the two-character opener, so each macro gets a distinct value and a
    // swapped answer would show in the output.
    owner.values[std::string(macro)] = "value of " + std::string(macro.substr(2, 6));
    const std::string expected = "[" + owner.values.begin()->second + "]";
    EXPECT_EQ(owner.Expand("[" + std::string(macro) + "]"), expected);
    EXPECT_EQ(owner.Expand("[" + AsciiLower(macro) + "]"), expected);
    EXPECT_EQ(owner.Expand("[" + AsciiUpper(macro) + "]"), expected);
    // Each of the three Expand calls asks once, always with the spelling from kOwnerMacros, even
    // when the text used lower or upper case.
    EXPECT_EQ(owner.asked, std::vector<std::string>(3, std::string(macro)));
  }
}

TEST(MacrosTest, TheOwnerIsAskedOnceForEachMacroTheTextHolds) {
  TOwner owner;
  owner.values = {{"<%SlideIndex%>", "3"}, {"<%SlidesCount%>", "12"}};
  // <%slideindex%> is the same macro in another case, so its answer is reused and the owner is not
  // asked a third time.
  EXPECT_EQ(owner.Expand("Slide <%SlideIndex%> of <%SlidesCount%> (<%slideindex%>)"),
            "Slide 3 of 12 (3)");
  EXPECT_EQ(owner.asked, (std::vector<std::string>{"<%SlideIndex%>", "<%SlidesCount%>"}));

  owner.asked.clear();
  // Neither a spaced name nor an unclosed macro is recognised, so this text reaches the owner with
  // no question at all.
  EXPECT_EQ(owner.Expand("plain text, <% not a macro %>, <%SlideIndex"),
            "plain text, <% not a macro %>, <%SlideIndex");
  EXPECT_TRUE(owner.asked.empty());
  // Only the inner well-formed macro is replaced; the outer delimiters remain as plain text.
  EXPECT_EQ(owner.Expand("<%<%SlideIndex%>%>"), "<%3%>");
}

TEST(MacrosTest, PathPartsAreDerivedFromThePathWithEitherSeparator) {
  // The last separator, slash or backslash, splits folder from file, and the last dot after it
  // splits off the extension, except a leading dot as in .profile; a root folder keeps its
  // separator.
  const struct {
    const char* path;
    const char* fileName;
    const char* pathName;
    const char* fileNameExt;
    const char* folderPath;
    const char* folderName;
  } cases[] = {
      {"C:\\Photos\\Trip\\beach.day.jpg", "beach.day", "C:\\Photos\\Trip\\beach.day",
       "beach.day.jpg", "C:\\Photos\\Trip", "Trip"},
      {"/home/u/pics/a.png", "a", "/home/u/pics/a", "a.png", "/home/u/pics", "pics"},
      {"mixed\\dir/b.JPG", "b", "mixed\\dir/b", "b.JPG", "mixed\\dir", "dir"},
      {"/v1.2/file", "file", "/v1.2/file", "file", "/v1.2", "v1.2"},
      {"C:\\a.jpg", "a", "C:\\a", "a.jpg", "C:\\", "C:"},
      {"/a.jpg", "a", "/a", "a.jpg", "/", ""},
      {"noext", "noext", "noext", "noext", "", ""},
      {"dir/.profile", ".profile", "dir/.profile", ".profile", "dir", "dir"},
      {"", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TOwner owner;
    // Only PathNameExt is supplied; the five other parts must all be derived from it.
    owner.values["<%MainImg.PathNameExt%>"] = c.path;
    EXPECT_EQ(owner.Expand("<%MainImg.FileName%>|<%MainImg.PathName%>|<%MainImg.FileNameExt%>|"
                           "<%MainImg.FolderPath%>|<%mainimg.foldername%>|"),
              std::string(c.fileName) + "|" + c.pathName + "|" + c.fileNameExt + "|" +
                  c.folderPath + "|" + c.folderName + "|");
    // All five parts come from a single question to the owner.
    EXPECT_EQ(owner.asked, std::vector<std::string>{"<%MainImg.PathNameExt%>"});
  }
}

TEST(MacrosTest, DateAndTimeSplitTheDateTimeAtItsFirstSpace) {
  // Everything before the first space is the date and everything after it is the time, so a time
  // holding its own space stays whole, and a missing space leaves the time empty.
  const struct {
    const char* dateTime;
    const char* date;
    const char* time;
  } cases[] = {
      {"2024:05:06 07:08:09", "2024:05:06", "07:08:09"},
      {"2024:05:06 07:08 pm", "2024:05:06", "07:08 pm"},
      {"2024:05:06", "2024:05:06", ""},
      {" 07:08", "", "07:08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dateTime);
    TOwner owner;
    // Only the combined value is given; Date and Time must both be cut from it.
    owner.values[std::string(kDateTimeMacro)] = c.dateTime;
    EXPECT_EQ(owner.Expand("<%MainImg.Exif.Date%>/<%MainImg.Exif.Time%>"),
              std::string(c.date) + "/" + c.time);
    EXPECT_EQ(owner.asked, std::vector<std::string>{std::string(kDateTimeMacro)});
  }
}

TEST(MacrosTest, ValuesAreNeverScannedAgain) {
  TOwner owner;
  owner.values = {{"<%MainImg.Exif.Comment%>", "<%SlideIndex%>"},
                  {"<%MainImg.Exif.Description%>", "<%Slide"},
                  {"<%SlideIndex%>", "3"}};
  // The value looks like a macro but is output as it stands, so the table entry for SlideIndex is
  // never used.
  EXPECT_EQ(owner.Expand("<%MainImg.Exif.Comment%>"), "<%SlideIndex%>");
  // Nor is a value joined to the text after it.
  EXPECT_EQ(owner.Expand("<%MainImg.Exif.Description%>Index%>"), "<%SlideIndex%>");
  // No step of either expansion asked for the macro that appeared only inside values.
  for (const std::string& asked : owner.asked) EXPECT_NE(asked, "<%SlideIndex%>");
}

TEST(MacrosTest, TheResultIsCutAtTheCapOnACharacterBoundaryAndNeverEmpty) {
  TOwner owner;
  // Each value is half the cap, so two expansions reach the cap exactly and the rest is cut.
  owner.values["<%MainImg.Exif.Comment%>"] = std::string(kMaxExpandedText / 2, 'x');
  const std::string many = [] {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "<%MainImg.Exif.Comment%>";
    return text;
  }();
  EXPECT_EQ(owner.Expand(many), std::string(kMaxExpandedText, 'x'));
  // One question for 100 copies: repeats are answered from the first reply.
  EXPECT_EQ(owner.asked.size(), 1u);

  // Two-byte characters with the cap falling inside one.
  owner.values["<%MainImg.Exif.Comment%>"] = "a";
  std::string wide = "<%MainImg.Exif.Comment%>";
  // The characters are two bytes each, so after the one-byte value the cap falls inside a
  // character.
  for (size_t i = 0; i < kMaxExpandedText; ++i) wide += "\xC3\xA9";
  const std::string cut = owner.Expand(wide);
  // For an even cap N, the value takes one byte and leaves N - 1, an odd count; the half character
  // is dropped, so N - 1 bytes remain.
  EXPECT_EQ(cut.size(), kMaxExpandedText - 1);
  // Decoding with Throw proves the cut left valid UTF-8: one character for the value plus (N - 2)
  // / 2 two-byte ones.
  EXPECT_EQ(Utf8ToWide(cut, TUtf8Errors::Throw).size(), 1 + (kMaxExpandedText - 2) / 2);

  // Empty text, a macro answered with nothing, and a null callback all give a single space, never
  // an empty result.
  EXPECT_EQ(owner.Expand(""), " ");
  EXPECT_EQ(owner.Expand("<%MainImg.IPTC.City%>"), " ");
  EXPECT_EQ(Dax_MacrosToTextParser("<%SlideIndex%>", nullptr), " ");
}

}  // namespace
}  // namespace dax::text
