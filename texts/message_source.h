// The backend of LoadMessage: writes the default text of a message id into a buffer in the ANSI
// code page (empty when there is none). Win32 reads the module's string table; natively the
// built-in table is used.
#ifndef KEX_TEXTS_MESSAGE_SOURCE_H
#define KEX_TEXTS_MESSAGE_SOURCE_H

#include <cstddef>

void LoadDefaultMessage(int id, char* buffer, size_t size);

#endif
