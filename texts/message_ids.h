// Message ids by name, from the message table (texts/message_table.inc).
#ifndef KEX_TEXTS_MESSAGE_IDS_H
#define KEX_TEXTS_MESSAGE_IDS_H

enum MessageId : int {
#define KEX_MESSAGE(id, name, chinese, english) name = id,
#define KEX_NO_TEXT(id, name) name = id,
#include "texts/message_table.inc"
#undef KEX_MESSAGE
#undef KEX_NO_TEXT
};

#endif
