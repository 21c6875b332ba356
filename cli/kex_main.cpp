// `kex`: makes, lists, tests and extracts KEX archives and installers.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs("usage: kex COMMAND [OPTIONS] ARCHIVE [FILES...]\n", stdout);
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "kex: unknown command '%s'\n", argv[1]);
  return 2;
}
