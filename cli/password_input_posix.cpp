// Reading a password on POSIX: /dev/tty with ECHO cleared, restored afterwards and also when
// an interrupt, hang-up or termination signal arrives while the terminal is in that state.
#include "cli/password_input.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "crypt/wipe.h"

namespace {

int ttyFd = -1;              // the terminal while echo is off, else -1
struct termios savedMode;    // its mode before
const int kSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};
struct sigaction savedActions[4];

void RestoreTerminal() {
  if (ttyFd >= 0) tcsetattr(ttyFd, TCSAFLUSH, &savedMode);
}

void OnSignal(int signal) {
  RestoreTerminal();
  if (ttyFd >= 0) {
    ssize_t ignored = write(ttyFd, "\n", 1);  // nothing to do if it fails while dying
    (void)ignored;
  }
  // A handler of the program's own (kex's interrupt flag) takes the signal; the read then
  // returns without a line and the prompt counts as cancelled.
  for (int i = 0; i < 4; ++i) {
    void (*saved)(int) = savedActions[i].sa_handler;
    if (kSignals[i] == signal && saved != SIG_DFL && saved != SIG_IGN) {
      saved(signal);
      return;
    }
  }
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void WriteAll(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= size_t(n);
  }
}

// One line into `out` (cut to size - 1); false at end of input before a newline.
bool ReadLine(int fd, char* out, size_t size) {
  size_t length = 0;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n <= 0) {
      out[length] = 0;
      return false;
    }
    if (c == '\n' || c == '\r') break;
    if (length + 1 < size) out[length++] = c;
  }
  out[length] = 0;
  return true;
}

}  // namespace

PasswordRead ReadPasswordFromTerminal(const char* prompt, char* out, size_t size) {
  if (size == 0) return PasswordRead::Cancelled;
  out[0] = 0;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return PasswordRead::NoTerminal;
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) {
    close(fd);
    return PasswordRead::NoTerminal;
  }
  savedMode = mode;
  ttyFd = fd;
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &action, &savedActions[i]);
  mode.c_lflag &= ~tcflag_t(ECHO | ECHONL);
  mode.c_lflag |= ICANON;
  tcsetattr(fd, TCSAFLUSH, &mode);
  WriteAll(fd, prompt);
  bool complete = ReadLine(fd, out, size);
  WriteAll(fd, "\n");
  RestoreTerminal();
  ttyFd = -1;
  for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &savedActions[i], nullptr);
  close(fd);
  if (!complete || out[0] == 0) {
    WipeMemory(out, size);
    return PasswordRead::Cancelled;
  }
  return PasswordRead::Typed;
}

