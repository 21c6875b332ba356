// The texts the front-end seam carries are UTF-8 on every platform; the tests compare them with
// the built-in texts of the message table, which are UTF-8 too.
#ifndef KEX_TESTS_SUPPORT_SEAM_FORMAT_H
#define KEX_TESTS_SUPPORT_SEAM_FORMAT_H

#include "texts/load_message.h"

// The format of message `id` as the front end gets it: the built-in UTF-8 text in the current
// language (the tests install no catalog). Empty for an id without a text.
inline const char* SeamFormat(int id) {
  const char* text = FindMessageText(id, CurrentTextLanguage());
  return text != nullptr ? text : "";
}

#endif
