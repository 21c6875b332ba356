#!/usr/bin/env bash
# End-to-end: the command lines users type, as a table of cases: switches before and after the
# archive, -oDIR and -o DIR, "--", unknown switches, --help and --version, folders without -r,
# and kex sfx with inputs in subfolders and its module switch. Each case runs in a fresh copy of
# a small fixture and checks the exit code, the messages and the files left; natively, and with
# KEX_EXE the same table through kex.exe under Wine.
# Usage: cli_test.sh KEX [KEX_EXE]
set -euo pipefail
kex=$1
kex_exe=${2:-}
. "$(dirname "$0")/common.sh"
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8  # the messages checked are the English ones

fixture=$work/fixture
mkdir -p "$fixture/d/sub/deeper" "$fixture/data"
printf 'top\n' >"$fixture/d/a.txt"
printf 'below\n' >"$fixture/d/sub/b.txt"
printf 'deepest\n' >"$fixture/d/sub/deeper/c.txt"
printf 'app\n' >"$fixture/app.txt"
printf 'tool\n' >"$fixture/data/tool.bin"
printf 'dash\n' >"$fixture/-dash.txt"
head -c 30000 /dev/urandom >"$fixture/blob.bin"
# Any bytes serve as the module: kex sfx only puts the archive behind them.
{ printf 'MZ'; head -c 3000 /dev/urandom; } >"$fixture/module.bin"
(cd "$fixture" && "$kex" a A.kex d >/dev/null && "$kex" a -pSECRET E.kex app.txt >/dev/null)

# Checks, run in the case's folder after the command; $out and $err hold what it printed.
same() { diff -r "$fixture/d" "$1/d" >/dev/null || fail "$1/d differs from the fixture"; }
has() { [ -e "$1" ] || fail "$1 missing"; }
lacks() { [ ! -e "$1" ] || fail "$1 left behind"; }
err() { grep -qF -- "$1" <<<"$err" || fail "stderr lacks '$1': $err"; }
says() { grep -qF -- "$1" <<<"$out" || fail "stdout lacks '$1': $out"; }
quiet() { [ -z "$out" ] || fail "stdout not empty: $out"; }
lists() { "$kex" l "$1" | grep -qF -- "$2" || fail "$1 does not hold $2"; }
at_most() { local f; for f in "${@:2}"; do [ "$(stat -c %s "$f")" -le "$1" ] || fail "$f exceeds $1 bytes"; done; }
# Every line printed names a file that exists (by its last part: kex.exe prints Windows paths).
printed_exist() {
  local line
  while IFS= read -r line; do [ -e "${line##*[/\\]}" ] || fail "printed $line, which does not exist"; done <<<"$out"
}
# Nothing printed names a temporary file (NAME.kex-tmp, NAME.kex-part).
no_temporaries() { [[ "$out$err" != *.kex-* ]] || fail "a temporary name was printed: $out$err"; [ -z "$(ls -d ./*.kex-* 2>/dev/null)" ] || fail "temporaries left: $(ls -d ./*.kex-*)"; }
untouched() { [ "$(ls -A | sort)" = "$(ls -A "$fixture" | sort)" ] || fail "files were added: $(ls -A)"; }

# CODE | COMMAND LINE (words split at spaces) | CHECKS
cases=(
  "0|x A.kex -o out -y|same out"
  "0|x -oout -y A.kex|same out"
  "0|x A.kex -oout|same out"
  "0|x -o out A.kex d/sub/b.txt|has out/d/sub/b.txt; lacks out/d/a.txt"
  "1|x A.kex -o out nomatch other.txt|err 'No entry of the archive matches nomatch'; lacks out/d/a.txt"
  "1|t A.kex nomatch|err 'No entry of the archive matches nomatch'; quiet"
  "2|x A.kex -q|err 'unknown switch -q'; err 'kex x --help'; untouched"
  "2|x -o|err '-o needs a value'; untouched"
  "2|x|err 'no archive given'; untouched"
  "0|x --help|says 'usage: kex x'; untouched"
  "0|t A.kex|quiet"
  "255|x -o out E.kex|err 'give it with -pPASSWORD'; lacks out/app.txt"
  "0|x E.kex -pSECRET -o out|has out/app.txt"
  "0|l A.kex|says 'd\\sub\\deeper\\c.txt'"
  "0|--version|says 'kex '"
  "0|t --version|says 'kex '"
  "0|a --help|says 'usage: kex a'; untouched"
  "0|a B.kex d|lists B.kex 'd\\sub\\deeper\\c.txt'"
  "0|a B.kex -r d|lists B.kex 'd\\sub\\deeper\\c.txt'"
  "0|a -m1 B.kex d -s|lists B.kex 'solid'"
  "0|a B.kex -- -dash.txt|lists B.kex '-dash.txt'"
  "2|a B.kex d -q|err 'unknown switch -q'; lacks B.kex"
  "2|a B.kex d -m9|err 'bad switch -m9'; lacks B.kex"
  "0|a -j3 -m5 B.kex d|lists B.kex 'd\\a.txt'"
  "0|a B.kex d -j 64|lists B.kex 'd\\a.txt'"
  "2|a B.kex d -j0|err 'bad thread count 0'; lacks B.kex"
  "2|a B.kex d -j65|err 'bad thread count 65'; lacks B.kex"
  "2|a B.kex d -jx|err 'bad thread count x'; lacks B.kex"
  "0|sfx --module module.bin S.exe d -j2|lists S.exe 'd\\a.txt'"
  "0|sfx --module module.bin S.exe app.txt data/tool.bin|lists S.exe 'data\\tool.bin'; lists S.exe app.txt; no_temporaries"
  "0|sfx S.exe d -m module.bin -m0|lists S.exe 'd\\sub\\b.txt'"
  "0|sfx --module=module.bin S.exe d|lists S.exe 'd\\a.txt'"
  "2|sfx --module module.bin S.exe d -k|err 'unknown switch -k'; lacks S.exe"
  "0|sfx --help|says 'usage: kex sfx'"
  "0|sfx --module module.bin -v 12k -m0 S.exe blob.bin d|at_most 12288 S.part1.exe S.part2.kex; has S.part3.kex; lacks S.part1.kex; says S.part1.exe; printed_exist; no_temporaries"
  "0|sfx --module module.bin -v 12k -vn -m0 S.exe blob.bin d|at_most 12288 S.exe S.k00; has S.k01; lacks S.kex; printed_exist"
  "2|sfx --module module.bin -v 4k S.exe blob.bin|err 'no room'; untouched"
)

# run_table NAME TOOL...: every case with TOOL (a command and its leading words).
run_table() {
  local label=$1
  shift
  local n=0 row code line checks
  for row in "${cases[@]}"; do
    n=$((n + 1))
    IFS='|' read -r code line checks <<<"$row"
    local dir=$work/$label$n
    cp -a "$fixture" "$dir"
    read -ra words <<<"$line"
    set +e
    (cd "$dir" && "$@" "${words[@]}" >"$dir.out" 2>"$dir.err" </dev/null)
    local got=$?
    set -e
    out=$(tr -d '\r' <"$dir.out")
    err=$(tr -d '\r' <"$dir.err")
    [ "$got" = "$code" ] || fail "$label: kex $line: exit $got, expected $code; stderr: $err"
    (cd "$dir" && eval "$checks") || fail "$label: kex $line"
    rm -rf "$dir" "$dir.out" "$dir.err"
  done
}

run_table native "$kex"

# On a terminal a, t and x end with a summary line (in a pipe they print nothing, as above).
dir=$work/tty
cp -a "$fixture" "$dir"
for line in "t A.kex|A.kex: 3 files, 3 folders, 18 bytes tested in" "x -o out A.kex|A.kex: 3 files, 3 folders, 18 bytes extracted in" \
            "a B.kex d|B.kex: 3 files, 3 folders, 18 bytes added in" \
            "sfx --module module.bin S.exe d|S.exe: 3 files, 3 folders, 18 bytes packed into"; do
  IFS='|' read -r command want <<<"$line"
  read -ra words <<<"$command"
  shown=$(cd "$dir" && python3 "$here/pty_answer.py" -- "$kex" "${words[@]}" | tr -d '\r')
  grep -qF "$want" <<<"$shown" || fail "kex $command on a terminal showed: $shown"
  [[ "$shown" != *.kex-* ]] || fail "kex $command on a terminal named a temporary file: $shown"
done
# The summary in Chinese.
for line in "t A.kex|A.kex: 3 个文件，3 个文件夹，18 字节已测试，用时" \
            "sfx --module module.bin S.exe d|S.exe: 3 个文件，3 个文件夹，18 字节打包为"; do
  IFS='|' read -r command want <<<"$line"
  read -ra words <<<"$command"
  shown=$(cd "$dir" && LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 python3 "$here/pty_answer.py" -- "$kex" "${words[@]}" | tr -d '\r')
  grep -qF "$want" <<<"$shown" || fail "kex $command on a terminal under zh_CN showed: $shown"
done
if [ -n "$kex_exe" ]; then
  run_table wine "$here/../wine_run.sh" 1252 "$kex_exe"
fi

# kex's own texts follow the locale: usage and wrong-usage messages in English or Chinese.
# LOCALE | COMMAND LINE | CODE | STREAM | TEXT
languages=(
  "en_US.UTF-8|--help|0|out|usage: kex COMMAND [OPTIONS] ARCHIVE [FILES...]"
  "en_US.UTF-8|--help|0|out|extract an archive or an installer"
  "en_US.UTF-8|a --help|0|out|-m0             store the files without compression"
  "en_US.UTF-8|x A.kex -q|2|err|kex x: unknown switch -q; see kex x --help"
  "en_US.UTF-8|frob|2|err|kex: unknown command 'frob'"
  "zh_CN.UTF-8|--help|0|out|用法: kex 命令 [选项] 压缩文件 [文件...]"
  "zh_CN.UTF-8|--help|0|out|解压压缩文件或安装程序"
  "zh_CN.UTF-8|a --help|0|out|-m0             只存储文件，不压缩"
  "zh_CN.UTF-8|x A.kex -q|2|err|kex x: 未知开关 -q；请参阅 kex x --help"
  "zh_CN.UTF-8|frob|2|err|kex: 未知命令“frob”"
)
# check_language LABEL CONVERT TOOL...: every row with TOOL, its output decoded by CONVERT.
check_language() {
  local label=$1 convert=$2 row locale line code stream want got
  shift 2
  for row in "${languages[@]}"; do
    IFS='|' read -r locale line code stream want <<<"$row"
    read -ra words <<<"$line"
    set +e
    (cd "$fixture" && LANG=$locale LC_ALL=$locale "$@" "${words[@]}" >"$work/lang.out" 2>"$work/lang.err" </dev/null)
    got=$?
    set -e
    [ "$got" = "$code" ] || fail "$label $locale: kex $line: exit $got, expected $code"
    shown=$($convert <"$work/lang.$stream" | tr -d '\r')
    grep -qF -- "$want" <<<"$shown" || fail "$label $locale: kex $line printed: $shown"
  done
}
check_language native cat "$kex"
# kex.exe reads LANG too; under code page 936 it prints GBK.
if [ -n "$kex_exe" ]; then
  languages=("${languages[@]:5}")
  check_language wine "iconv -f GBK -t UTF-8" "$here/../wine_run.sh" 936 "$kex_exe"
fi
echo "cli e2e: ok"
