// Native message texts: the built-in table, already UTF-8 (the native ANSI code page).
#include "platform/strings.h"
#include "texts/load_message.h"
#include "texts/message_source.h"

void LoadDefaultMessage(int id, char* buffer, size_t size) {
  const char* text = FindMessageText(id);
  CopyBounded(buffer, text != nullptr ? text : "", size);
}
