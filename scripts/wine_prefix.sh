# Sourced by every script that runs Wine: kex_wine_prefix PREFIX CODEPAGE [DESKTOP] makes the
# prefix PREFIX for the ANSI code page CODEPAGE (936 or 1252) once, under the lock PREFIX.lock,
# and marks it ready (PREFIX/.kex-ready) only after it has shown that it works. DESKTOP (WxH)
# also sets a virtual desktop of that size when the prefix is made. It exports LANG and LC_ALL
# for the code page: Wine writes the code page of the locale it starts in into system.reg.
#
# A new prefix works when `wine cmd /c echo ok` prints ok and system.reg names CODEPAGE as the
# ANSI code page; wineboot can fail under heavy load and leave a prefix without either, so a
# failed prefix is made once more from scratch, and a second failure returns 1 unmarked. A
# prefix already marked ready is only looked at (its registry files and system folder are
# there), never run: other programs may be using it, and a start that is merely slow on a busy
# machine must not get a sound prefix deleted. A marked prefix that fails that look
# (drive_c/windows removed, say) is made again.

# kex_wine_prefix_intact PREFIX: the files of a made prefix are there.
kex_wine_prefix_intact() {
  [ -f "$1/system.reg" ] && [ -f "$1/user.reg" ] && [ -f "$1/drive_c/windows/system32/kernel32.dll" ]
}

# kex_wine_prefix_settle PREFIX: waits for the prefix's server to end; after 300 s it is ended.
kex_wine_prefix_settle() {
  WINEPREFIX=$1 timeout 300 wineserver -w || WINEPREFIX=$1 wineserver -k >/dev/null 2>&1
}

# kex_wine_cjk_link: "FILE,FAMILY" of a Chinese font of the machine (fontconfig), or nothing.
kex_wine_cjk_link() {
  local line
  line=$(fc-list ':lang=zh-cn' file family 2>/dev/null | sort | grep -v Mono | head -n 1)
  [ -n "$line" ] || return 0
  local file=${line%%: *} family=${line#*: }
  printf '%s,%s' "${file##*/}" "${family%%,*}"
}

# kex_wine_prefix_attempt PREFIX CODEPAGE DESKTOP: one try from scratch; 0 when the prefix works.
kex_wine_prefix_attempt() {
  local prefix=$1 cp=$2 desktop=$3
  # A failed first try may have left processes behind in the old prefix.
  [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  rm -rf "$prefix"
  WINEPREFIX=$prefix timeout 600 wineboot -i >/dev/null 2>&1
  if [ -n "$desktop" ]; then
    WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$desktop" /f \
      >/dev/null 2>&1
  fi
  # A 1252 prefix has no font with Chinese characters for the dialogs' face (宋体, which Wine
  # replaces by a Latin font there) nor for the captions (Tahoma): Chinese texts were drawn as
  # boxes although they read back right. Linking those faces to a Chinese font of the machine
  # draws them, as a Western Windows with East Asian fonts does; the 936 prefix needs no link.
  local link face
  link=$(kex_wine_cjk_link)
  if [ "$cp" = 1252 ] && [ -n "$link" ]; then
    for face in SimSun 宋体 Tahoma; do
      WINEPREFIX=$prefix wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v "$face" /t REG_MULTI_SZ /d "$link" /f >/dev/null 2>&1
    done
  fi
  # The registry is written to system.reg when the server ends.
  kex_wine_prefix_settle "$prefix"
  local echoed
  echoed=$(WINEPREFIX=$prefix timeout 300 wine cmd /c echo ok 2>/dev/null | tr -d '\r')
  kex_wine_prefix_settle "$prefix"
  [ "$echoed" = ok ] && kex_wine_prefix_intact "$prefix" &&
    grep -q "^\"ACP\"=\"$cp\"\$" "$prefix/system.reg"
}

kex_wine_prefix() {
  local prefix=$1 cp=$2 desktop=${3:-}
  case "$cp" in
    936 | 1252) ;;
    *) echo "wine_prefix.sh: unknown code page $cp" >&2; return 2 ;;
  esac
  if [ "$cp" = 936 ]; then export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
  else export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8; fi
  mkdir -p "$(dirname "$prefix")"
  (
    export WINEDEBUG=${WINEDEBUG:--all}
    # Without these, wineboot asks to install Mono and Gecko, which are not here.
    export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
    flock 9
    if [ -f "$prefix/.kex-ready" ] && kex_wine_prefix_intact "$prefix"; then
      exit 0
    fi
    [ -f "$prefix/.kex-ready" ] && echo "wine_prefix.sh: $prefix is broken; making it again" >&2
    for attempt in 1 2; do
      if kex_wine_prefix_attempt "$prefix" "$cp" "$desktop"; then
        touch "$prefix/.kex-ready"
        exit 0
      fi
      echo "wine_prefix.sh: try $attempt at $prefix (code page $cp) gave no working prefix" >&2
    done
    exit 1
  ) 9>"$prefix.lock"
}
