// AvailableCores from the process affinity mask (GetProcessAffinityMask); the system's processor
// count where the mask cannot be read.
#include "pack/cores.h"

#include <windows.h>

int AvailableCores() {
  DWORD_PTR process = 0, system = 0;
  int n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    for (; process; process &= process - 1) ++n;
  }
  if (n > 0) return n;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}
