/* probe: the program that the e2e tests have an installer start (Setup, Presetup). It appends
   to the log named by KEX_PROBE_LOG one line "start|COMMAND LINE|CURRENT FOLDER|DIALOG", where
   DIALOG says whether a visible window captioned KEX_PROBE_DIALOG exists; then sleeps
   KEX_PROBE_SLEEP ms, writes the file named by KEX_PROBE_LEAVE into the current folder when
   that is set, and appends "end|FILE" where FILE says whether KEX_PROBE_WATCH (a file the
   installer extracts) exists by then. With KEX_PROBE_ENV set, every environment variable
   follows the start line as "env|NAME=VALUE". */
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
