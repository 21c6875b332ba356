/* The control case of the planted-DLL test: loads a library by its bare name the ordinary way,
   which searches the program's own folder first. Prints 1 when it loaded. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  printf("%d\n", LoadLibraryA(argv[1]) != NULL ? 1 : 0);
  return 0;
}
