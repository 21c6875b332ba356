// The checks follow the installer's reading of the script line by line (NextScriptLine), so a
// line number here is the line the installer reads. Text blocks ("Text" without "=", "License")
// run from the line after their command to a line beginning with "}"; their lines are text, but
// the installer still runs any of them that is a command.
#include "pack/script_check.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/charset.h"
#include "sfx/script.h"

namespace {

// Walks an installer script with NextScriptLine and collects warnings, and turns a licence text
// into a block that the same walk takes as text. CheckScript splits each line at its first =,
// looks the name up with FindCommand, and either counts the line into the open text block or hands
// the value to ValueProblem. A name that fails the lookup may still get a hint through Distance.
// AddLicense uses the same lookup twice: to find a License already there, and to spot licence
// lines that need a leading space.
constexpr int kNoCommand = -1;
constexpr size_t kBlockLimit = 65531;   // a text block's bytes the installer keeps
constexpr size_t kPathLimit = 1024;     // a Path value this long is ignored

// Gives the index into kScriptCommandNames, ignoring case. The size test rejects a name with a
// zero byte inside, which the comparison through c_str() sees only up to that byte.
int FindCommand(const std::string& name) {
  for (int c = 0; c < kScriptCommandCount; ++c)
    if (CompareNoCase(name.c_str(), kScriptCommandNames[c]) == 0 && name.size() == std::string(kScriptCommandNames[c]).size())
      return c;
  return kNoCommand;
}

// Here case counts: name must be spelt as in the table. The first test keeps -1 from indexing the
// table.
bool Is(int command, const char* name) { return command != kNoCommand && std::string(kScriptCommandNames[command]) == name; }

// Edit distance without regard to case, for the "did you mean" hint.
size_t Distance(const std::string& a, const std::string& b) {
  // One row is enough: row[j] is the distance from the part of a handled so far to the first j
  // characters of b. Before any of a is read, that is j insertions.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      // row[j] still belongs to the shorter part of a, row[j - 1] is already new, and diagonal is
      // the old row[j - 1], saved before it was overwritten. "Setpu" against "Setup" gives 2, one
      // replacement for each swapped letter.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Letters and digits only, so a remark that happens to hold an =, such as "see a=b", is not
// reported as a misspelt command.
bool LooksLikeCommand(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t"), last = s.find_last_not_of(" \t");
  // A string of blanks gives npos, which must be caught before the subtraction.
  return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// What is wrong with a command's value, or empty.
std::string ValueProblem(int command, const std::string& value) {
  const std::string name = kScriptCommandNames[command];
  if (Is(command, "Silent") && !value.empty() && value != "0" && value != "1" && value != "2")
    return "Silent=" + value + ": the silent mode is 0, 1 or 2 (nothing means 2)";
  if (Is(command, "Overwrite") && !value.empty() && value != "0" && value != "1" && value != "2")
    return "Overwrite=" + value + ": 0 asks, 1 replaces, 2 skips; " +
           (value[0] >= '0' && value[0] <= '2' ? "only the first character counts" : "this value changes nothing");
  if (Is(command, "Update") && !value.empty() && value.size() == 1 && std::toupper(static_cast<unsigned char>(value[0])) != 'U' &&
      std::toupper(static_cast<unsigned char>(value[0])) != 'F')
    return "Update=" + value + ": U updates, F freshens; this value clears both";
  if (Is(command, "Update") && value.size() > 1) return "Update=" + value + ": only U or F is taken, by its first character";
  if (Is(command, "Path") && value.size() >= kPathLimit)
    return "the Path value has " + std::to_string(value.size()) + " characters; one of 1024 or more is ignored";
  if ((Is(command, "Setup") || Is(command, "Presetup")) && Trimmed(value).empty()) return name + " without a command starts nothing";
  if (Is(command, "Delete") && Trimmed(value).empty()) return "Delete without a mask";
  if (Is(command, "Shortcut")) {
    // Each buffer is as large as a whole script line, and the value comes from one such line.
    char where[kScriptLineSize], target[kScriptLineSize];
    const char* next = NextParameter(value.c_str(), where);
    NextParameter(next, target);
    if (where[0] == 0 || target[0] == 0) return "Shortcut needs at least where (D, P, S or T) and the target";
  }
  return "";
}

}  // namespace

std::vector<ScriptWarning> CheckScript(const std::string& script) {
  std::vector<ScriptWarning> warnings;
  std::vector<char> buffer(kScriptLineSize);
  const char* cursor = script.c_str();
  int lineNumber = 0;
  bool previousCut = false;
  int blockCommand = kNoCommand, blockLine = 0;  // the open text block's command and line
  bool blockStarted = false;                     // a line after the command was read
  size_t blockBytes = 0;
  bool blockCutReported = false;
  bool tooLong = false, hasValue = false;
  while ((cursor = NextScriptLine(cursor, buffer.data(), nullptr, kScriptLineSize, tooLong, hasValue)) != nullptr) {
    // The rest of an overlong line keeps the number of the line it was cut from, so later numbers
    // still match the file. The same flag limits the warning to one per line.
    if (!previousCut) ++lineNumber;
    if (tooLong && !previousCut)
      warnings.push_back({lineNumber, "the line is longer than 4095 characters; the rest is read as a line of its own"});
    previousCut = tooLong;
    const std::string line = buffer.data();
    const size_t equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
    const int command = FindCommand(name);
    if (blockCommand != kNoCommand) {
      // Only the first line after the command can be the opening brace; a { further down counts as
      // text.
      const bool opening = !blockStarted && !line.empty() && line[0] == '{';
      blockStarted = true;
      if (opening) continue;
      if (!line.empty() && line[0] == '}') {
        blockCommand = kNoCommand;
        continue;
      }
      // The 2 stands for CR LF, whatever ending the script uses, so an empty line counts too.
      blockBytes += line.size() + 2;
      if (blockBytes > kBlockLimit && !blockCutReported) {
        blockCutReported = true;
        warnings.push_back({lineNumber, std::string("the text block of ") + kScriptCommandNames[blockCommand] + " (line " +
                                            std::to_string(blockLine) + ") passes 65,531 bytes here and is cut"});
      }
      if (command != kNoCommand && equals != std::string::npos)
        warnings.push_back({lineNumber, name + "= inside the text block of " + kScriptCommandNames[blockCommand] +
                                            " (line " + std::to_string(blockLine) + ") also acts as a command"});
      continue;
    }
    if (command != kNoCommand) {
      const std::string problem = equals == std::string::npos ? "" : ValueProblem(command, value);
      if (!problem.empty()) warnings.push_back({lineNumber, problem});
      // Text opens a block only without an =, License with or without one. All block state is
      // reset, since a script may hold several blocks.
      if ((Is(command, "Text") && equals == std::string::npos) || Is(command, "License")) {
        blockCommand = command, blockLine = lineNumber, blockStarted = false, blockBytes = 0, blockCutReported = false;
      }
      continue;
    }
    if (equals == std::string::npos) continue;  // a remark
    // In "Setup =x" the name is "Setup " with its blank, so the first lookup failed and only the
    // trimmed name matches.
    if (FindCommand(Trimmed(name)) != kNoCommand) {
      warnings.push_back({lineNumber, "\"" + name + "\" is no command: spaces before = are part of the name"});
    } else if (LooksLikeCommand(name)) {
      std::string hint;
      // Takes the first command in table order within two edits, which need not be the nearest.
      for (int c = 0; c < kScriptCommandCount; ++c)
        if (hint.empty() && Distance(name, kScriptCommandNames[c]) <= 2) hint = std::string(" (") + kScriptCommandNames[c] + "?)";
      warnings.push_back({lineNumber, "unknown command " + name + hint + " is ignored"});
    }
  }
  if (blockCommand != kNoCommand)
    warnings.push_back({blockLine, std::string("the text block of ") + kScriptCommandNames[blockCommand] +
                                       " is not closed by a line beginning with }: it takes the rest of the script"});
  // The warning about an unclosed block carries the line where the block began, which may come
  // before lines already reported. The sort is stable, so warnings for one line stay in the order
  // found.
  std::stable_sort(warnings.begin(), warnings.end(), [](const ScriptWarning& a, const ScriptWarning& b) { return a.line < b.line; });
  return warnings;
}

bool AddLicense(std::string* script, const std::string& text, std::string* error) {
  std::vector<char> buffer(kScriptLineSize);
  bool tooLong = false, hasValue = false;
  int lineNumber = 0;
  // The cursor points into the script's own buffer, so nothing may be appended before this loop is
  // done.
  for (const char* cursor = script->c_str();
       (cursor = NextScriptLine(cursor, buffer.data(), nullptr, kScriptLineSize, tooLong, hasValue)) != nullptr;) {
    ++lineNumber;
    const std::string line = buffer.data();
    if (Is(FindCommand(line.substr(0, line.find('='))), "License")) {
      *error = "the script has a License of its own (line " + std::to_string(lineNumber) + ")";
      return false;
    }
  }
  std::string body;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // CR LF is one ending, a lone CR or LF is one too: "a\r\nb" goes on at index 3. After a last
    // line without an ending, at becomes size + 1, which also ends the loop.
    at = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    const size_t equals = line.find('=');
    const bool readAsCommand = equals != std::string::npos && FindCommand(line.substr(0, equals)) != kNoCommand;
    // "Path=x" becomes " Path=x", and with the blank in the name FindCommand no longer matches. An
    // = after any other name is left alone.
    if (readAsCommand || (!line.empty() && (line[0] == '}' || (body.empty() && line[0] == '{')))) line.insert(0, " ");
    // Tested after the leading space went in, because that takes room in the script line too.
    if (line.size() >= kScriptLineSize - 1) {
      *error = "a line of the licence has " + std::to_string(line.size()) + " characters; a script line holds 4095";
      return false;
    }
    body += line + "\r\n";
  }
  while (body.size() >= 4 && body.compare(body.size() - 4, 4, "\r\n\r\n") == 0) body.resize(body.size() - 2);
  // Trailing blank lines are gone by now, and each line ending counts as two bytes, the same
  // measure CheckScript uses.
  if (body.size() > kBlockLimit) {
    *error = "the licence has " + std::to_string(body.size()) + " bytes; a text block holds 65,531";
    return false;
  }
  // Without this break, a last line that has no ending would run into License=. All checks are
  // passed by here, so a refusal leaves the script as it was.
  if (!script->empty() && script->back() != '\n' && script->back() != '\r') *script += "\r\n";
  *script += "License=\r\n{\r\n" + body + "}\r\n";
  return true;
}
