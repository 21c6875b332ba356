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
     kexdrive dpi CAPTION|* FROM TO       sends WM_DPICHANGED as the system does when the dialog
                                          moves from FROM to TO DPI: wParam TO twice, lParam a
                                          suggested rectangle (the window's, scaled by TO/FROM)
                                          written into the dialog's own process; prints the
                                          dialog's size once it has handled the message
     kexdrive folder CSIDL                the path of a special folder
     kexdrive link FILE.lnk               a shortcut read back through the shell link object:
                                          target, arguments, description, icon, working folder
   Arguments are read from the wide command line and texts are read wide and printed in UTF-8,
   so names outside the ANSI code page travel whole both ways.
   Exit code 0 on success, 1 when the dialog or control is not found. */
#define COBJMACROS
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const WCHAR* wanted;
static HWND found;

static BOOL CALLBACK FindTop(HWND window, LPARAM unused) {
  WCHAR cls[64], caption[512];
  (void)unused;
  if (!IsWindowVisible(window)) return TRUE;
  GetClassNameW(window, cls, 64);
  if (lstrcmpW(cls, L"#32770") != 0) return TRUE;
  GetWindowTextW(window, caption, 512);
  if (lstrcmpW(wanted, L"*") == 0 || lstrcmpW(wanted, caption) == 0 ||
      (wanted[0] == L'!' && lstrcmpW(wanted + 1, caption) != 0)) {
    found = window;
    return FALSE;
  }
  return TRUE;
}

static HWND FindDialog(const WCHAR* caption) {
  wanted = caption;
  found = NULL;
  EnumWindows(FindTop, 0);
  return found;
}

/* UTF-8 on stdout, whatever the ANSI code page. */
static void PrintText(const WCHAR* text) {
  char utf8[16384];
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL) <= 0) utf8[0] = 0;
  fputs(utf8, stdout);
}

static void GetText(HWND control, WCHAR* out, int size) {
  out[0] = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, (WPARAM)size, (LPARAM)out, SMTO_ABORTIFHUNG, 5000, NULL);
}

/* Prints the five values of a shortcut, one per line. */
static int ReadLink(const WCHAR* file) {
  IShellLinkW* link = NULL;
  IPersistFile* persist = NULL;
  WCHAR value[MAX_PATH];
  int icon = 0, ok = 0;
  CoInitialize(NULL);
  if (SUCCEEDED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void**)&link)) &&
      SUCCEEDED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void**)&persist))) {
    if (SUCCEEDED(IPersistFile_Load(persist, file, STGM_READ))) {
      ok = 1;
      value[0] = 0;
      IShellLinkW_GetPath(link, value, MAX_PATH, NULL, SLGP_RAWPATH);
      printf("target=");
      PrintText(value);
      value[0] = 0;
      IShellLinkW_GetArguments(link, value, MAX_PATH);
      printf("\narguments=");
      PrintText(value);
      value[0] = 0;
      IShellLinkW_GetDescription(link, value, MAX_PATH);
      printf("\ndescription=");
      PrintText(value);
      value[0] = 0;
      IShellLinkW_GetIconLocation(link, value, MAX_PATH, &icon);
      printf("\nicon=");
      PrintText(value);
      value[0] = 0;
      IShellLinkW_GetWorkingDirectory(link, value, MAX_PATH);
      printf("\nfolder=");
      PrintText(value);
      putchar('\n');
    }
  }
  if (persist) IPersistFile_Release(persist);
  if (link) IShellLinkW_Release(link);
  CoUninitialize();
  return ok ? 0 : 1;
}

int main(void) {
  int argc = 0;
  WCHAR** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const WCHAR* command;
  HWND dialog;
  WCHAR text[8192];
  if (!argv || argc < 3) return 2;
  command = argv[1];
  if (lstrcmpW(command, L"link") == 0) return ReadLink(argv[2]);
  if (lstrcmpW(command, L"folder") == 0) {
    if (!SHGetSpecialFolderPathW(NULL, text, _wtoi(argv[2]), FALSE)) return 1;
    PrintText(text);
    putchar('\n');
    return 0;
  }
  if (lstrcmpW(command, L"wait") == 0 || lstrcmpW(command, L"gone") == 0) {
    int tenths = argc > 3 ? _wtoi(argv[3]) * 10 : 100;
    int wantGone = lstrcmpW(command, L"gone") == 0;
    for (; tenths > 0; --tenths) {
      dialog = FindDialog(argv[2]);
      if (!wantGone && dialog) {
        Sleep(300); /* let the dialog finish its initialisation */
        GetWindowTextW(dialog, text, 8192);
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
    fprintf(stderr, "kexdrive: no such dialog\n");
    return 1;
  }
  if (lstrcmpW(command, L"list") == 0) {
    HWND child;
    for (child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      WCHAR cls[64];
      GetClassNameW(child, cls, 64);
      GetText(child, text, 8192);
      printf("%d\t", GetDlgCtrlID(child));
      PrintText(cls);
      printf("\t%d\t%08lx\t", IsWindowEnabled(child) ? 1 : 0, (unsigned long)GetWindowLongW(child, GWL_STYLE));
      PrintText(text);
      putchar('\n');
    }
    return 0;
  }
  if (lstrcmpW(command, L"exstyle") == 0) {
    printf("%08lx\n", (unsigned long)GetWindowLongW(dialog, GWL_EXSTYLE));
    return 0;
  }
  if (lstrcmpW(command, L"dpi") == 0 && argc >= 5) {
    int from = _wtoi(argv[3]), to = _wtoi(argv[4]);
    RECT r, * here;
    DWORD pid = 0;
    HANDLE process;
    void* remote;
    DWORD_PTR result = 0;
    MSG pending;
    if (from <= 0 || to <= 0) return 2;
    GetWindowRect(dialog, &r);
    r.right = r.left + MulDiv(r.right - r.left, to, from);
    r.bottom = r.top + MulDiv(r.bottom - r.top, to, from);
    GetWindowThreadProcessId(dialog, &pid);
    process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return 1;
    remote = VirtualAllocEx(process, NULL, sizeof r, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote || !WriteProcessMemory(process, remote, &r, sizeof r, NULL)) return 1;
    /* Should the system copy the rectangle from the sender instead, the same address holds it
       here too. */
    here = (RECT*)VirtualAlloc(remote, sizeof r, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (here) *here = r;
    if (!SendMessageTimeoutW(dialog, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(to, to), (LPARAM)remote,
                             SMTO_ABORTIFHUNG, 5000, &result))
      return 1;
    Sleep(500); /* the dialog's posted follow-up */
    while (PeekMessageW(&pending, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&pending);
    GetWindowRect(dialog, &r);
    printf("%ld %ld\n", (long)(r.right - r.left), (long)(r.bottom - r.top));
    return 0;
  }
  if (lstrcmpW(command, L"rect") == 0) {
    RECT r;
    HWND window = argc >= 4 ? GetDlgItem(dialog, _wtoi(argv[3])) : dialog;
    if (!window) return 1;
    GetWindowRect(window, &r);
    printf("%ld %ld\n", (long)(r.right - r.left), (long)(r.bottom - r.top));
    return 0;
  }
  if (argc < 4) return 2;
  {
    int id = _wtoi(argv[3]);
    HWND control = GetDlgItem(dialog, id);
    if (lstrcmpW(command, L"text") == 0) {
      if (!control) return 1;
      GetText(control, text, 8192);
      PrintText(text);
      putchar('\n');
      return 0;
    }
    if (lstrcmpW(command, L"items") == 0) {
      LRESULT count, i;
      if (!control) return 1;
      count = SendMessageW(control, CB_GETCOUNT, 0, 0);
      for (i = 0; i < count; ++i) {
        if (SendMessageW(control, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= 8192) continue;
        SendMessageW(control, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        PrintText(text);
        putchar('\n');
      }
      return 0;
    }
    if (lstrcmpW(command, L"set") == 0 && argc > 4) {
      if (!control) return 1;
      SendMessageW(control, WM_SETTEXT, 0, (LPARAM)argv[4]);
      return 0;
    }
    if (lstrcmpW(command, L"click") == 0) {
      /* Posted, so that a modal loop started by the press does not block the driver. */
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)control);
      return 0;
    }
  }
  return 2;
}
