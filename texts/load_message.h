// LoadMessage: the text of a message by string id, in the ANSI code page (natively UTF-8).
// Empty for ids without a text. The text lives in one of 8 rotating 256-byte buffers and stays
// valid until eight more calls.
#ifndef KEX_TEXTS_LOAD_MESSAGE_H
#define KEX_TEXTS_LOAD_MESSAGE_H

#include <cstddef>

#include "texts/message_ids.h"

constexpr size_t kMessageBufferSize = 256;
constexpr int kMessageBufferCount = 8;

const char* LoadMessage(int id);

// The message catalog's hook: translates `text` (a buffer of `size` bytes holding the default
// text) in place. LoadMessage calls it, when one is installed, for every message.
using MessageTranslator = void (*)(char* text, size_t size);
// Installs `translator` (null: none); returns the previous one.
MessageTranslator SetMessageTranslator(MessageTranslator translator);

// The built-in text of `id` in UTF-8, or null when the table has no entry for it (an id listed
// without a text gives ""). Used natively by LoadMessage and by the tests.
const char* FindMessageText(int id);

#endif
