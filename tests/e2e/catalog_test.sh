#!/usr/bin/env bash
# End-to-end: `kex catalog` keys every entry on the built-in Chinese text in code page 936,
# writes the translations in the code page -cp names (936 by default, 65001 for UTF-8) and
# names that code page in the catalog's first entry; a translation the code page cannot hold,
# or a default text outside 936, is refused with the line named and exit code 1.
# Usage: catalog_test.sh KEX [KEX_EXE]
set -euo pipefail
kex=$1
. "$(dirname "$0")/common.sh"
hex() { od -An -tx1 -v | tr -d ' \n'; }

# The CRC-32 key of kind+context+text, the text given in hex bytes.
key() { python3 -c 'import sys,zlib; print("%08x" % zlib.crc32(sys.argv[1].encode() + bytes.fromhex(sys.argv[2])))' "$1" "$2"; }
error936=$(printf '错误' | iconv -f UTF-8 -t CP936 | hex)
install936=$(printf '安装' | iconv -f UTF-8 -t CP936 | hex)

# code page (- for none given) | translation of 错误 | its expected bytes (hex) or "refused"
while IFS='|' read -r cp translation want; do
  [ "$cp" != - ] || cp=''

  printf 's\t\t错误\t%s\n$\tSTARTDLG\t安装\tOK\n' "$translation" >"$work/source.txt"
  set +e
  "$kex" catalog ${cp:+-cp $cp} "$work/source.txt" "$work/out.cat" 2>"$work/err.txt"
  code=$?
  set -e
  if [ "$want" = refused ]; then
    [ "$code" = 1 ] || fail "-cp $cp '$translation': exit $code, expected 1"
    grep -q "source.txt:1: the translation is not in code page $cp" "$work/err.txt" || fail "message: $(cat "$work/err.txt")"
    continue
  fi
  [ "$code" = 0 ] || fail "-cp $cp '$translation': exit $code: $(cat "$work/err.txt")"
  expected=$(printf '***messages**\r\n%s="%s"\r\n' "$(key '$CP' "$(printf CP | hex)")" "${cp:-936}" | hex)
  expected+=$(printf '%s="' "$(key s "$error936")" | hex)$want$(printf '"\r\n' | hex)
  expected+=$(printf '%s="OK"\r\n' "$(key '$STARTDLG' "$install936")" | hex)
  [ "$(hex <"$work/out.cat")" = "$expected" ] || fail "-cp $cp '$translation': $(hex <"$work/out.cat") != $expected"
done <<'CASES'
-|Error|4572726f72
1252|Fehler für|4665686c65722066fc72
1252|Ошибка|refused
1251|Ошибка|cef8e8e1eae0
1251|Σφάλμα|refused
936|错误 ok|b4edcef3206f6b
65001|Ошибка|d09ed188d0b8d0b1d0bad0b0
CASES

# A default text outside code page 936 (Arabic) cannot be a built-in text.
printf 's\t\tمرحبا\tx\n' >"$work/bad.txt"
set +e
"$kex" catalog "$work/bad.txt" "$work/bad.cat" 2>"$work/err.txt"
code=$?
set -e
[ "$code" = 1 ] || fail "Arabic default: exit $code"
grep -q "bad.txt:1: the default text is not in code page 936" "$work/err.txt" || fail "message: $(cat "$work/err.txt")"

# The shipped English catalog is what the tool makes of its source.
top=$(cd "$(dirname "$0")/../.." && pwd)
"$kex" catalog "$top/texts/catalog_en.txt" "$work/english.catalog"
cmp -s "$work/english.catalog" "$top/texts/english.catalog" || fail "texts/english.catalog is not made from catalog_en.txt"
echo "catalog e2e: ok"
