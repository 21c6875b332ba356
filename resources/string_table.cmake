# Writes the entries of the module's STRINGTABLE from texts/message_table.inc, the one source of
# the message texts: "id, text" per line, with a quote inside a text written twice as RC wants.
# Ids without a text are left out (LoadString then gives an empty text).
# Usage: cmake -DIN=texts/message_table.inc -DOUT=string_table.rci -P string_table.cmake
file(READ "${IN}" content)
string(REGEX REPLACE "//[^\n]*\n" "" content "${content}")
string(REGEX REPLACE "KEX_NO_TEXT\\([^\n]*\\)\n" "" content "${content}")
string(REPLACE "\\\"" "\"\"" content "${content}")
string(REGEX REPLACE "KEX_MESSAGE\\(([0-9]+), *[A-Za-z0-9_]+, *(\"[^\n]*\")\\)" "  \\1, \\2"
       content "${content}")
if(content MATCHES "KEX_")
  message(FATAL_ERROR "string_table.cmake: an entry of ${IN} has an unexpected form")
endif()
file(WRITE "${OUT}.tmp" "${content}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
