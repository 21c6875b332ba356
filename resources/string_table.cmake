# Writes the entries of the module's two STRINGTABLEs from texts/message_table.inc, the one source
# of the message texts: "id, text" per line, Chinese into OUT and English into OUT_EN, with a
# quote inside a text written twice as RC wants. Ids without a text are left out (their text is
# then empty). An entry may put its English text on the line after the Chinese one.
# Usage: cmake -DIN=texts/message_table.inc -DOUT=zh.rci -DOUT_EN=en.rci -P string_table.cmake
file(READ "${IN}" content)
string(REGEX REPLACE "//[^\n]*\n" "" content "${content}")
string(REGEX REPLACE "KEX_NO_TEXT\\([^\n]*\\)\n" "" content "${content}")
string(REPLACE "\\\"" "\"\"" content "${content}")
# A text: a quoted run in which a quote appears only doubled.
set(text "\"([^\"\n]|\"\")*\"")
set(entry "KEX_MESSAGE\\(([0-9]+), *[A-Za-z0-9_]+, *(${text}), *\n? *(${text})\\)")
string(REGEX REPLACE "${entry}" "  \\1, \\2" chinese "${content}")
string(REGEX REPLACE "${entry}" "  \\1, \\4" english "${content}")
if(chinese MATCHES "KEX_" OR english MATCHES "KEX_")
  message(FATAL_ERROR "string_table.cmake: an entry of ${IN} has an unexpected form")
endif()
foreach(pair "chinese;${OUT}" "english;${OUT_EN}")
  list(GET pair 0 column)
  list(GET pair 1 out)
  file(WRITE "${out}.tmp" "${${column}}")
  file(COPY_FILE "${out}.tmp" "${out}" ONLY_IF_DIFFERENT)
  file(REMOVE "${out}.tmp")
endforeach()
