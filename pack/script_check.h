// Build-time checks of an installer script, for `kex sfx`: the mistakes a publisher makes that
// the installer would silently ignore or misread (a misspelt command, a text block never closed,
// a value the command does not take), each with its line number; and a licence text file made
// into the script's License block.
#pragma once

#include <string>
#include <vector>

struct ScriptWarning {
  int line;          // 1-based line of the script file
  std::string text;  // what is wrong and what the installer will do
};

// The warnings for `script` (the text as stored, lines ended by CR LF, LF or CR), in line order.
std::vector<ScriptWarning> CheckScript(const std::string& script);

// Appends to `script` the lines that make `text` (a licence, paragraphs separated by blank
// lines) its licence: "License=", "{", the text's lines and "}", each ended by CR LF. A line the
// installer would read as a command or as the block's end gets a leading space. False with a
// reason, `script` unchanged, when the script has a License line already or the text does not
// fit one text block.
bool AddLicense(std::string* script, const std::string& text, std::string* error);
