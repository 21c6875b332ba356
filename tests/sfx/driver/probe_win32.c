/* probe: the program that the e2e tests have an installer start (Setup, Presetup). It appends
   to the log named by KEX_PROBE_LOG one line "start|COMMAND LINE|CURRENT FOLDER|DIALOG", where
   DIALOG says whether a visible window captioned KEX_PROBE_DIALOG exists; then sleeps
   KEX_PROBE_SLEEP ms, writes the file named by KEX_PROBE_LEAVE into the current folder when
   that is set, and appends "end|FILE" where FILE says whether KEX_PROBE_WATCH (a file the
   installer extracts) exists by then. With KEX_PROBE_ENV set, every environment variable
   follows the start line as "env|NAME=VALUE". Every start line is followed by
   "wide|COMMAND LINE|CURRENT FOLDER" in UTF-8, read through the wide calls: exactly what the
   program received, whatever the ANSI code page. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Append(const char* log, const char* line) {
  FILE* f = fopen(log, "a");
  if (!f) return;
  fputs(line, f);
  fputc('\n', f);
  fclose(f);
}

static const char* Env(const char* name, char* buffer, int size) {
  DWORD got = GetEnvironmentVariableA(name, buffer, (DWORD)size);
  return got > 0 && got < (DWORD)size ? buffer : NULL;
}

int main(void) {
  char log[1024], caption[512], sleep[32], leave[1024], watch[1024], folder[1024], line[4096];
  const char* dialogCaption;
  HWND dialog;
  if (!Env("KEX_PROBE_LOG", log, sizeof log)) return 1;
  dialogCaption = Env("KEX_PROBE_DIALOG", caption, sizeof caption);
  dialog = dialogCaption ? FindWindowA("#32770", dialogCaption) : NULL;
  if (!GetCurrentDirectoryA(sizeof folder, folder)) folder[0] = 0;
  _snprintf(line, sizeof line, "start|%s|%s|%s", GetCommandLineA(), folder,
            dialog == NULL ? "none" : IsWindowVisible(dialog) ? "visible" : "hidden");
  line[sizeof line - 1] = 0;
  Append(log, line);
  {
    WCHAR wideFolder[1024];
    char utf8Line[4 * 4096], utf8Command[3 * 4096], utf8Folder[3 * 1024];
    if (!GetCurrentDirectoryW(1024, wideFolder)) wideFolder[0] = 0;
    if (WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, utf8Command, sizeof utf8Command, NULL, NULL) <= 0)
      utf8Command[0] = 0;
    if (WideCharToMultiByte(CP_UTF8, 0, wideFolder, -1, utf8Folder, sizeof utf8Folder, NULL, NULL) <= 0)
      utf8Folder[0] = 0;
    _snprintf(utf8Line, sizeof utf8Line, "wide|%s|%s", utf8Command, utf8Folder);
    utf8Line[sizeof utf8Line - 1] = 0;
    Append(log, utf8Line);
  }
  if (Env("KEX_PROBE_ENV", sleep, sizeof sleep)) {
    char* block = GetEnvironmentStringsA();
    const char* p;
    for (p = block; p && *p; p += strlen(p) + 1) {
      _snprintf(line, sizeof line, "env|%s", p);
      line[sizeof line - 1] = 0;
      Append(log, line);
    }
    if (block) FreeEnvironmentStringsA(block);
  }
  if (Env("KEX_PROBE_SLEEP", sleep, sizeof sleep)) Sleep((DWORD)atoi(sleep));
  if (Env("KEX_PROBE_LEAVE", leave, sizeof leave)) {
    FILE* f = fopen(leave, "w");
    if (f) {
      fputs("left by the setup program\n", f);
      fclose(f);
    }
  }
  _snprintf(line, sizeof line, "end|%s",
            Env("KEX_PROBE_WATCH", watch, sizeof watch) == NULL ? "unwatched"
            : GetFileAttributesA(watch) == INVALID_FILE_ATTRIBUTES ? "absent" : "present");
  line[sizeof line - 1] = 0;
  Append(log, line);
  return 0;
}
