/*
 * Splits a command list on unquoted commas, checks every part against shell syntax and a list of
 * prohibited command names, then launches each part's program directly with tokenized parameters.
 * One refused part stops the whole list before anything launches and shows the prohibited-command
 * message. A failed launch is logged and makes the result false, but the remaining parts still
 * launch. The check looks both at the first word as the show format reads it and at the program
 * SplitCommandPart will actually launch.
 */
#include "app/CommandList.h"

#include <algorithm>
#include <iterator>

#include "app/CommandsStorage.h"
#include "container/ShowPath.h"
#include "container/UserTexts.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"

namespace dax::app {

namespace {
std::string Trim(std::string_view text) {
  return std::string(TrimBlanks(text));
}

// Drops every double quote, wherever it stands.
std::string WithoutQuotes(std::string_view text) {
  std::string out;
  for (char ch : text)
    if (ch != '"') out.push_back(ch);
  return out;
}

// Lower case, without folders and without everything from the first full stop.
std::string CommandName(std::string word) {
  // Only ASCII letters are lowered. Example: "C:\Tools/RM.Exe" becomes "rm.exe" after both
  // separators and then "rm".
  for (char& ch : word)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (auto slash = word.find_last_of('\\'); slash != std::string::npos) word.erase(0, slash + 1);
  if (auto slash = word.find_last_of('/'); slash != std::string::npos) word.erase(0, slash + 1);
  if (auto dot = word.find('.'); dot != std::string::npos) word.erase(dot);
  return word;
}

std::string FirstWord(std::string_view part) {
  // Any '>' in the part makes the word ">", which is prohibited.
  if (part.find('>') != std::string_view::npos) return ">";
  std::string cleaned;
  bool quoted = false;
  for (char ch : part) {
    if (ch == '"') {
      quoted = !quoted;
      continue;
    }
    if (ch == '@' || ch == '|') continue;
    // Blanks inside quotes become '_', so '"my tool" x' reads as "my_tool".
    if (quoted && (ch == ' ' || ch == '\t')) ch = '_';
    cleaned.push_back(ch);
  }
  size_t begin = cleaned.find_first_not_of(" \t");
  // A blank-only part gives an empty word, which no list entry matches.
  if (begin == std::string::npos) return {};
  size_t end = cleaned.find_first_of(" \t", begin);
  std::string word = cleaned.substr(begin, end == std::string::npos ? end : end - begin);
  return CommandName(std::move(word));
}

// The show format's list, then the Unix shells and commands that change or remove files,
// users or processes.
constexpr std::string_view kProhibited[] = {
    ">",     "at",     "attrib",  "call",  "cmd",     "command",  "copy",     "del",    "deltree",
    "erase", "for",    "format",  "fdisk", "runonce", "move",     "net",      "runas",  "net1",
    "ren",   "rename", "replace", "rmdir", "rd",      "recover",  "regedit",  "rundll", "qstart",
    "start", "sys",    "type",    "xcopy", "regsrv",  "regedt32", "regsvr32", "rcp",    "ftp",
    "tftp",  "sh",     "bash",    "dash",  "zsh",     "su",       "sudo",     "rm",     "mv",
    "cp",    "dd",     "mkfs",    "chmod", "chown",   "kill",     "env",      "xargs",  "nohup"};

// Any part containing one of these is refused before names are looked at: redirection, pipe,
// separator and command substitution.
constexpr std::string_view kShellSyntax[] = {">", "|", ";", "`", "$("};
}  // namespace

// Quotes are kept in the parts and commas between them don't split; an unclosed quote keeps the
// rest of the text in one part. There is always at least one part, and "a,,b" gives an empty
// middle one.
std::vector<std::string> SplitCommandList(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  for (char ch : text) {
    if (ch == '"') quoted = !quoted;
    if (ch == ',' && !quoted) {
      parts.push_back(Trim(current));
      current.clear();
      continue;
    }
    current.push_back(ch);
  }
  parts.push_back(Trim(current));
  return parts;
}

bool IsCommandAllowed(std::string_view part) {
  for (std::string_view syntax : kShellSyntax)
    if (part.find(syntax) != std::string_view::npos) return false;
  auto prohibited = [](const std::string& name) {
    return std::find(std::begin(kProhibited), std::end(kProhibited), name) != std::end(kProhibited);
  };
  // The first word joins a quoted program to the text right after it ("rm"-rf reads as
  // "rm-rf"), while the launch ends the program at the quote: check what will be launched too.
  return !prohibited(FirstWord(part)) && !prohibited(CommandName(SplitCommandPart(part).program));
}

TCommandPart SplitCommandPart(std::string_view part) {
  std::string_view program, parameters;
  // The part is expected to be trimmed already, so a quoted program starts at index 0. Example:
  // '"C:\My App\a.exe" -x' gives program "C:\My App\a.exe" and parameters "-x".
  if (!part.empty() && part[0] == '"') {
    size_t close = part.find('"', 1);
    if (close == std::string_view::npos) {
      // With no closing quote the whole part is the program.
      program = part;
    } else {
      program = part.substr(0, close + 1);
      parameters = part.substr(close + 1);
    }
  } else {
    size_t space = part.find(' ');
    program = part.substr(0, space);
    if (space != std::string_view::npos) parameters = part.substr(space + 1);
  }
  return {Trim(WithoutQuotes(program)), Trim(parameters)};
}

namespace {
// Only '/' separates here.
std::string FileNameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int LaunchPart(const TCommandPart& part, const std::string& defaultFolder,
               platform::ILauncher& launcher) {
  std::string program = container::ShowNameToPath(part.program);
  // Parameters are split as a program would split its own command line, so quoted
  // arguments stay whole; nothing goes through a shell.
  std::vector<std::string> args = TokenizeCommandLine(part.parameters);
  int result = launcher.Launch(program, args, defaultFolder);
  bool notFound =
      result == platform::kLaunchFileNotFound || result == platform::kLaunchPathNotFound;
  // Retries happen only without parameters: first the bare file name, then the mapped path under
  // the default folder; the last result is returned.
  if (notFound && args.empty()) {
    result = launcher.Launch(FileNameOf(program), args, defaultFolder);
    notFound = result == platform::kLaunchFileNotFound || result == platform::kLaunchPathNotFound;
    if (notFound) result = launcher.Launch(defaultFolder + "/" + program, args, defaultFolder);
  }
  return result;
}
}  // namespace

bool RunCommandList(std::string_view text, const std::string& defaultFolder,
                    const TLaunchContext& context) {
  std::vector<std::string> parts = SplitCommandList(text);
  // Every part is checked before any launches.
  for (const std::string& part : parts) {
    if (!IsCommandAllowed(part)) {
      TLogLine("Prohibited command: ").Add(part);
      context.messages.ShowMessage("", container::kProhibitedCommandText,
                                   platform::TMessageIcon::None);
      return false;
    }
  }
  bool allLaunched = true;
  for (const std::string& part : parts) {
    TCommandPart split = SplitCommandPart(part);
    // Empty parts, such as those from doubled commas, are skipped.
    if (split.program.empty()) continue;
    bool wasTopMost = context.window && context.window->IsTopMost();
    // The window stays lowered after a successful launch and is raised again only when the launch
    // fails.
    if (wasTopMost) context.window->SetTopMost(false);
    int result = LaunchPart(split, defaultFolder, context.launcher);
    // Results of 32 or below are failures.
    if (result <= 32) {
      allLaunched = false;
      if (wasTopMost) context.window->SetTopMost(true);
      TLogLine("Launch failed: ").Add(split.program).Add(" (").Int(result).Add(")");
    }
  }
  return allLaunched;
}

}  // namespace dax::app
