// The backend of LoadMessage: the built-in text of a message id in a language, UTF-16 (empty when
// there is none), and the user's language. Win32 reads the module's string tables (Chinese 2052,
// English 1033); natively the built-in table is used.
#ifndef KEX_TEXTS_MESSAGE_SOURCE_H
#define KEX_TEXTS_MESSAGE_SOURCE_H

#include <cstddef>

#include "texts/load_message.h"

void LoadDefaultMessage(int id, TextLanguage language, wchar_t* buffer, size_t size);

#endif
