/* resinfo: reads a program's resources back the way Windows does, for the e2e tests of the
   publisher's options. Output is UTF-8, one line per fact.
     resinfo version EXE KEY...  the fixed file and product versions, then KEY=VALUE for each
                                 string, through GetFileVersionInfoW and VerQueryValueW
     resinfo icons EXE ICO       compares icon group 100 with the .ico file: "same N" when the
                                 group lists the file's N images in order with equal bytes, then
                                 whether the 32-pixel icon loads and how many icons the shell finds
     resinfo manifest EXE        the manifest (resource 1 of type 24) as it is stored
   Exit code 0, or 1 with a line on what failed. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Text whose UTF-8 form does not fit in 4096 bytes makes the conversion return 0; the line is then
   printed with its prefix and an empty value. */
static void PrintWide(const char* prefix, const wchar_t* text) {
  char utf8[4096];
  if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL)) utf8[0] = 0;
  printf("%s%s\n", prefix, utf8);
}

/* A missing version block, fixed part or translation list ends the run with 1. A missing key is
   only printed as "(missing)" and leaves the result at 0, so a test has to read the output to
   notice it. */
static int Version(const wchar_t* exe, int keyCount, wchar_t** keys) {
  DWORD ignored = 0, size = GetFileVersionInfoSizeW(exe, &ignored);
  void* info;
  VS_FIXEDFILEINFO* fixed;
  DWORD* translation;
  UINT length;
  int i;
  if (size == 0) {
    printf("no version information (%lu)\n", (unsigned long)GetLastError());
    return 1;
  }
  info = malloc(size);
  if (!info || !GetFileVersionInfoW(exe, 0, size, info)) {
    printf("GetFileVersionInfoW failed (%lu)\n", (unsigned long)GetLastError());
    return 1;
  }
  /* VerQueryValueW hands back pointers into the block at info, not copies, so info is freed only
     after the last value is printed. */
  if (!VerQueryValueW(info, L"\\", (void**)&fixed, &length) || length < sizeof *fixed) {
    printf("no fixed file information\n");
    return 1;
  }
  /* Each DWORD packs two parts, high word first: MS 0x00010002 with LS 0x00030004 prints 1.2.3.4. */
  printf("file %u.%u.%u.%u\n", (unsigned)HIWORD(fixed->dwFileVersionMS), (unsigned)LOWORD(fixed->dwFileVersionMS),
         (unsigned)HIWORD(fixed->dwFileVersionLS), (unsigned)LOWORD(fixed->dwFileVersionLS));
  printf("product %u.%u.%u.%u\n", (unsigned)HIWORD(fixed->dwProductVersionMS),
         (unsigned)LOWORD(fixed->dwProductVersionMS), (unsigned)HIWORD(fixed->dwProductVersionLS),
         (unsigned)LOWORD(fixed->dwProductVersionLS));
  /* The length is in bytes here, and one language and code page pair takes 4. Only the first pair
     of the list is used. */
  if (!VerQueryValueW(info, L"\\VarFileInfo\\Translation", (void**)&translation, &length) || length < 4) {
    printf("no translation list\n");
    return 1;
  }
  /* The language is in the low word and the code page in the high word, so 0x04B00409 prints as
     040904b0, the form in which the string block below is named. */
  printf("translation %04x%04x\n", (unsigned)LOWORD(*translation), (unsigned)HIWORD(*translation));
  for (i = 0; i < keyCount; ++i) {
    wchar_t path[256];
    wchar_t* value;
    char key[128];
    /* One byte is held back for the "=" appended next: at most 127 bytes are written with the
       terminator, which makes 128 after strcat. */
    WideCharToMultiByte(CP_UTF8, 0, keys[i], -1, key, sizeof key - 1, NULL, NULL);
    strcat(key, "=");
    swprintf(path, 256, L"\\StringFileInfo\\%04x%04x\\%ls", LOWORD(*translation), HIWORD(*translation), keys[i]);
    if (VerQueryValueW(info, path, (void**)&value, &length) && length > 0) PrintWide(key, value);
    else printf("%s(missing)\n", key);
  }
  free(info);
  return 0;
}

/* Returns NULL when the file cannot be opened or is not read in full. An empty file gives a valid
   pointer and size 0, so callers must check the size before reading from it. */
static BYTE* ReadWhole(const wchar_t* name, DWORD* size) {
  HANDLE f = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  BYTE* data;
  DWORD got = 0;
  if (f == INVALID_HANDLE_VALUE) return NULL;
  *size = GetFileSize(f, NULL);
  data = malloc(*size ? *size : 1);
  if (!data || !ReadFile(f, data, *size, &got, NULL) || got != *size) data = NULL;
  CloseHandle(f);
  return data;
}

#pragma pack(push, 1)
/* Both entries share their first 12 bytes. The file's entry then gives the image's byte offset in
   the file (16 bytes in all), the group's entry the id of an RT_ICON resource (14 bytes). */
typedef struct { BYTE entry[12]; DWORD offset; } FileEntry;
typedef struct { BYTE entry[12]; WORD id; } GroupEntry;
#pragma pack(pop)

static int Icons(const wchar_t* exe, const wchar_t* ico) {
  DWORD icoSize = 0;
  BYTE* file = ReadWhole(ico, &icoSize);
  /* Loaded as data, the program is mapped for its resources without running any of its code. */
  HMODULE module = LoadLibraryExW(exe, NULL, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC found;
  BYTE* group;
  WORD count, i;
  int id;
  HICON icon;
  UINT shellCount;
  /* The first 6 bytes are the header of three WORDs; the image count is the third, at offset 4, in
     the file and in the group alike. */
  if (!file || icoSize < 6 || !module) {
    printf("cannot read %s\n", file ? "the program" : "the icon file");
    return 1;
  }
  found = FindResourceW(module, MAKEINTRESOURCEW(100), (LPCWSTR)RT_GROUP_ICON);
  if (!found) {
    printf("no icon group 100\n");
    return 1;
  }
  group = LockResource(LoadResource(module, found));
  count = *(WORD*)(group + 4);
  if (count != *(WORD*)(file + 4)) {
    printf("the group lists %u images, the file %u\n", (unsigned)count, (unsigned)*(WORD*)(file + 4));
    return 1;
  }
  for (i = 0; i < count; ++i) {
    /* The entries differ in size, so the two arrays advance at different steps: for i = 2 the
       group's entry starts at 6 + 2 * 14 = 34 and the file's at 6 + 2 * 16 = 38. */
    const GroupEntry* g = (const GroupEntry*)(group + 6) + i;
    const FileEntry* f = (const FileEntry*)(file + 6) + i;
    HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(g->id), (LPCWSTR)RT_ICON);
    DWORD size = image ? SizeofResource(module, image) : 0;
    /* Bytes 8 to 11 of an entry hold the image's size. It has to match the resource's real size
       before the image bytes are compared over that length. */
    if (!image || memcmp(g->entry, f->entry, 12) != 0 || size != *(DWORD*)(f->entry + 8) ||
        memcmp(LockResource(LoadResource(module, image)), file + f->offset, size) != 0) {
      printf("image %u differs\n", (unsigned)i + 1);
      return 1;
    }
  }
  printf("same %u\n", (unsigned)count);
  /* Picks the group's best match for 32 by 32 and returns its resource id, or 0 when there is
     none. */
  id = LookupIconIdFromDirectoryEx(group, TRUE, 32, 32, LR_DEFAULTCOLOR);
  found = id ? FindResourceW(module, MAKEINTRESOURCEW(id), (LPCWSTR)RT_ICON) : NULL;
  icon = found ? CreateIconFromResourceEx(LockResource(LoadResource(module, found)), SizeofResource(module, found),
                                          TRUE, 0x00030000, 32, 32, LR_DEFAULTCOLOR)
               : NULL;
  printf("icon 32 %s\n", icon ? "loads" : "does not load");
  /* The group and image pointers lead into the mapped module, so it is released only once the icon
     has been created from them. */
  FreeLibrary(module);
  /* Index -1 with no output arrays asks only for the number of icons. The count is printed but
     does not affect the exit code. */
  shellCount = ExtractIconExW(exe, -1, NULL, NULL, 0);
  printf("shell icons %u\n", shellCount);
  return icon ? 0 : 1;
}

static int Manifest(const wchar_t* exe) {
  HMODULE module = LoadLibraryExW(exe, NULL, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC found = module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : NULL;
  if (!found) {
    printf("no manifest\n");
    return 1;
  }
  /* The stored size decides how much is written, as resource data need not end in a zero. */
  fwrite(LockResource(LoadResource(module, found)), 1, SizeofResource(module, found), stdout);
  printf("\n");
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  /* With no keys given, keyCount is 0 and only the fixed versions and the translation are printed. */
  if (argc >= 3 && wcscmp(argv[1], L"version") == 0) return Version(argv[2], argc - 3, argv + 3);
  if (argc == 4 && wcscmp(argv[1], L"icons") == 0) return Icons(argv[2], argv[3]);
  if (argc == 3 && wcscmp(argv[1], L"manifest") == 0) return Manifest(argv[2]);
  printf("usage: resinfo version EXE KEY... | icons EXE ICO | manifest EXE\n");
  return 1;
}
