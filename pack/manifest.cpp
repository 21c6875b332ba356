// The manifest is UTF-8 XML; the level attribute is found within the requestedExecutionLevel
// element's start tag and its quoted value replaced, so the rest stays byte for byte.
#include "pack/manifest.h"

#include <algorithm>
#include <cstring>

// Swaps the quoted level value in a manifest by plain text search, without parsing the XML. This
// table holds the accepted names, and its closing null ends the loop that checks the requested
// level before any searching. A search that fails yields npos, which carries through to one test
// for the closing quote.
const char* const kExecutionLevels[] = {"asInvoker", "highestAvailable", "requireAdministrator", nullptr};

bool SetExecutionLevel(std::vector<uint8_t>* manifest, const std::string& level, std::string* error) {
  bool known = false;
  for (const char* const* l = kExecutionLevels; *l; ++l) known = known || level == *l;
  if (!known) {
    *error = "unknown execution level " + level + " (known: asInvoker, highestAvailable, requireAdministrator)";
    return false;
  }
  const std::string text(manifest->begin(), manifest->end());
  const size_t element = text.find("<requestedExecutionLevel");
  const size_t tagEnd = element == std::string::npos ? element : text.find('>', element);
  size_t attribute = element == std::string::npos ? element : text.find(" level=", element);
  // A level attribute beyond the tag's end belongs to something later, so it counts as absent.
  if (attribute != std::string::npos && attribute > tagEnd) attribute = std::string::npos;
  const size_t quoteAt = attribute == std::string::npos ? attribute : attribute + std::strlen(" level=");
  // npos is not below the size, so a missing attribute gives 0 here and no closing quote.
  const char quote = quoteAt < text.size() ? text[quoteAt] : 0;
  const size_t close = quote == '"' || quote == '\'' ? text.find(quote, quoteAt + 1) : std::string::npos;
  if (close == std::string::npos || close > tagEnd) {
    *error = "the module's manifest has no requested execution level to change";
    return false;
  }
  std::string changed = text.substr(0, quoteAt + 1) + level + text.substr(close);
  manifest->assign(changed.begin(), changed.end());
  return true;
}
