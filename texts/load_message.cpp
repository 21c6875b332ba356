// LoadMessage's rotating buffers and the catalog hook; the default text comes from the backend
// (the string table on Win32, the built-in table natively).
#include "texts/load_message.h"

#include "platform/strings.h"
#include "texts/message_source.h"

namespace {

char buffers[kMessageBufferCount][kMessageBufferSize];  // rotating message buffers
int bufferIndex = 0;                                     // last buffer handed out
MessageTranslator translator = nullptr;                  // the catalog, once loaded

struct MessageEntry {
  int id;
  const char* text;
};

const MessageEntry kMessages[] = {
#define KEX_MESSAGE(id, name, text) {id, text},
#define KEX_NO_TEXT(id, name) {id, ""},
#include "texts/message_table.inc"
#undef KEX_MESSAGE
#undef KEX_NO_TEXT
};

}  // namespace

const char* FindMessageText(int id) {
  for (const MessageEntry& entry : kMessages) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}

const char* LoadMessage(int id) {
  bufferIndex = (bufferIndex + 1) % kMessageBufferCount;
  char* buffer = buffers[bufferIndex];
  buffer[0] = 0;
  LoadDefaultMessage(id, buffer, kMessageBufferSize);
  if (translator != nullptr) translator(buffer, kMessageBufferSize);
  return buffer;
}

MessageTranslator SetMessageTranslator(MessageTranslator newTranslator) {
  MessageTranslator previous = translator;
  translator = newTranslator;
  return previous;
}
