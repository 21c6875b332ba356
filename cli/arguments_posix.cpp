// kex's command line natively: the words are UTF-8 already, names are used as given.
#include "cli/arguments.h"

#include <unistd.h>

#include "platform/file_system.h"
#include "platform/strings.h"

void TakeWideArguments(int, char**) {}

ArgumentName::ArgumentName(const char* utf8, bool full) {
  wide[0] = 0;
  if (full) FullPathName(utf8, name);
  else CopyBounded(name, utf8, kNameSize);
}

bool EnterFolder(const ArgumentName& folder) { return chdir(folder.Name()) == 0; }

FILE* OpenArgumentFile(const char* utf8, const char* mode) { return std::fopen(utf8, mode); }
