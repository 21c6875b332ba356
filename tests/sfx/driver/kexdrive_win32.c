/* kexdrive: the test driver for the module's dialogs under Wine. Finds a top-level dialog by
   its caption (or any visible dialog of the class #32770), lists its controls, reads and sets
   control texts and presses buttons. One command per run; prints results on stdout.
     kexdrive wait CAPTION|* SECONDS      wait until such a dialog is visible; print its caption
     kexdrive gone CAPTION|* SECONDS      wait until no such dialog is visible
     kexdrive list CAPTION|*              one line per control: id, class, enabled, style, text
     kexdrive text CAPTION|* ID           the control's text
     kexdrive set CAPTION|* ID TEXT       set the control's text
     kexdrive click CAPTION|* ID          press a button (BM_CLICK) or send WM_COMMAND for ID
     kexdrive exstyle CAPTION|*           the dialog's extended style in hex
     kexdrive rect CAPTION|* [ID]         the window size of the dialog (or of its control ID):
                                          width height
     kexdrive items CAPTION|* ID          the entries of a combo box's list, one per line
     kexdrive folder CSIDL                the path of a special folder
     kexdrive link FILE.lnk               a shortcut read back through the shell link object:
                                          target, arguments, description, icon, working folder
   Exit code 0 on success, 1 when the dialog or control is not found. */
#define COBJMACROS
#include <windows.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* wanted;
static HWND found;

static BOOL CALLBACK FindTop(HWND window, LPARAM unused) {
  char cls[64], caption[512];
  (void)unused;
  if (!IsWindowVisible(window)) return TRUE;
  GetClassNameA(window, cls, sizeof cls);
  if (strcmp(cls, "#32770") != 0) return TRUE;
  GetWindowTextA(window, caption, sizeof caption);
  if (strcmp(wanted, "*") == 0 || strcmp(wanted, caption) == 0 ||
      (wanted[0] == '!' && strcmp(wanted + 1, caption) != 0)) {
    found = window;
    return FALSE;
  }
  return TRUE;
}

static HWND FindDialog(const char* caption) {
  wanted = caption;
  found = NULL;
  EnumWindows(FindTop, 0);
  return found;
}

static void PrintText(const char* text) {
  /* UTF-8 on stdout, whatever the ANSI code page. */
  WCHAR wide[4096];
  char utf8[8192];
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4096);
  if (n <= 0) wide[0] = 0;
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, NULL, NULL);
  fputs(utf8, stdout);
}

static void FromUtf8(const char* utf8, char* out, int size) {
  WCHAR wide[4096];
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 4096);
  WideCharToMultiByte(CP_ACP, 0, wide, -1, out, size, NULL, NULL);
}

static void GetText(HWND control, char* out, int size) {
  out[0] = 0;
  SendMessageTimeoutA(control, WM_GETTEXT, (WPARAM)size, (LPARAM)out, SMTO_ABORTIFHUNG, 5000, NULL);
}

/* Prints the five values of a shortcut, one per line. */
static int ReadLink(const char* file) {
  IShellLinkA* link = NULL;
  IPersistFile* persist = NULL;
  WCHAR wide[MAX_PATH];
  char value[MAX_PATH];
  int icon = 0, ok = 0;
  CoInitialize(NULL);
  if (SUCCEEDED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkA, (void**)&link)) &&
      SUCCEEDED(IShellLinkA_QueryInterface(link, &IID_IPersistFile, (void**)&persist))) {
    MultiByteToWideChar(CP_ACP, 0, file, -1, wide, MAX_PATH);
    if (SUCCEEDED(IPersistFile_Load(persist, wide, STGM_READ))) {
      ok = 1;
      value[0] = 0;
      IShellLinkA_GetPath(link, value, MAX_PATH, NULL, SLGP_RAWPATH);
      printf("target=");
      PrintText(value);
      value[0] = 0;
      IShellLinkA_GetArguments(link, value, MAX_PATH);
      printf("\narguments=");
      PrintText(value);
      value[0] = 0;
      IShellLinkA_GetDescription(link, value, MAX_PATH);
      printf("\ndescription=");
      PrintText(value);
      value[0] = 0;
      IShellLinkA_GetIconLocation(link, value, MAX_PATH, &icon);
      printf("\nicon=");
      PrintText(value);
      value[0] = 0;
      IShellLinkA_GetWorkingDirectory(link, value, MAX_PATH);
      printf("\nfolder=");
      PrintText(value);
      putchar('\n');
    }
  }
  if (persist) IPersistFile_Release(persist);
  if (link) IShellLinkA_Release(link);
  CoUninitialize();
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  const char* command;
  HWND dialog;
  char text[8192];
  if (argc < 3) return 2;
  command = argv[1];
  if (strcmp(command, "link") == 0) return ReadLink(argv[2]);
  if (strcmp(command, "folder") == 0) {
    if (!SHGetSpecialFolderPathA(NULL, text, atoi(argv[2]), FALSE)) return 1;
    PrintText(text);
    putchar('\n');
    return 0;
  }
  if (strcmp(command, "wait") == 0 || strcmp(command, "gone") == 0) {
    int tenths = argc > 3 ? atoi(argv[3]) * 10 : 100;
    int wantGone = strcmp(command, "gone") == 0;
    for (; tenths > 0; --tenths) {
      dialog = FindDialog(argv[2]);
      if (!wantGone && dialog) {
        Sleep(300); /* let the dialog finish its initialisation */
        GetWindowTextA(dialog, text, sizeof text);
        PrintText(text);
        putchar('\n');
        return 0;
      }
      if (wantGone && !dialog) return 0;
      Sleep(100);
    }
    return 1;
  }
  dialog = FindDialog(argv[2]);
  if (!dialog) {
    fprintf(stderr, "kexdrive: no dialog %s\n", argv[2]);
    return 1;
  }
  if (strcmp(command, "list") == 0) {
    HWND child;
    for (child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      char cls[64];
      GetClassNameA(child, cls, sizeof cls);
      GetText(child, text, sizeof text);
      printf("%d\t%s\t%d\t%08lx\t", GetDlgCtrlID(child), cls, IsWindowEnabled(child) ? 1 : 0,
             (unsigned long)GetWindowLongA(child, GWL_STYLE));
      PrintText(text);
      putchar('\n');
    }
    return 0;
  }
  if (strcmp(command, "exstyle") == 0) {
    printf("%08lx\n", (unsigned long)GetWindowLongA(dialog, GWL_EXSTYLE));
    return 0;
  }
  if (strcmp(command, "rect") == 0) {
    RECT r;
    HWND window = argc >= 4 ? GetDlgItem(dialog, atoi(argv[3])) : dialog;
    if (!window) return 1;
    GetWindowRect(window, &r);
    printf("%ld %ld\n", (long)(r.right - r.left), (long)(r.bottom - r.top));
    return 0;
  }
  if (argc < 4) return 2;
  {
    int id = atoi(argv[3]);
    HWND control = GetDlgItem(dialog, id);
    if (strcmp(command, "text") == 0) {
      if (!control) return 1;
      GetText(control, text, sizeof text);
      PrintText(text);
      putchar('\n');
      return 0;
    }
    if (strcmp(command, "items") == 0) {
      LRESULT count, i;
      if (!control) return 1;
      count = SendMessageA(control, CB_GETCOUNT, 0, 0);
      /* The wide form: Wine carries it across processes whole. */
      for (i = 0; i < count; ++i) {
        WCHAR item[4096];
        if (SendMessageW(control, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= 4096) continue;
        SendMessageW(control, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        WideCharToMultiByte(CP_UTF8, 0, item, -1, text, sizeof text, NULL, NULL);
        fputs(text, stdout);
        putchar('\n');
      }
      return 0;
    }
    if (strcmp(command, "set") == 0 && argc > 4) {
      if (!control) return 1;
      FromUtf8(argv[4], text, sizeof text);
      SendMessageA(control, WM_SETTEXT, 0, (LPARAM)text);
      return 0;
    }
    if (strcmp(command, "click") == 0) {
      /* Posted, so that a modal loop started by the press does not block the driver. */
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)control);
      return 0;
    }
  }
  return 2;
}
