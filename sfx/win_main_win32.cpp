// The process entry of kexsfx.exe. Before anything else the DLL search is restricted to the
// system folder, so no library is ever loaded from the installer's own folder. The module's own
// operator new and delete live here too: the process heap, and the out-of-memory fatal error
// instead of an exception, which keeps the C++ runtime's exception and unwinding support (and
// the threads library it needs) out of the module.
#include <windows.h>

#include <cstddef>
#include <new>

#include "platform/heap.h"
#include "platform/system_libs_win32.h"
#include "run/error_state.h"
#include "sfx/sfx_win32.h"

void* operator new(std::size_t size) {
  void* p = HeapAllocate(size ? size : 1);
  if (!p) ErrorState::OutOfMemory();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return HeapAllocate(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return HeapAllocate(size ? size : 1); }
void operator delete(void* p) noexcept { HeapRelease(p); }
void operator delete[](void* p) noexcept { HeapRelease(p); }
void operator delete(void* p, std::size_t) noexcept { HeapRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { HeapRelease(p); }

// The containers of the core report impossible sizes through these; the module has no
// exceptions, so each ends the program as the out-of-memory fatal error (code 8) does. Defining
// them keeps the runtime's throwing versions, and everything they drag in, out of the image.
namespace std {
[[noreturn]] void __throw_length_error(const char*) { ErrorState::OutOfMemory(); }
[[noreturn]] void __throw_bad_alloc() { ErrorState::OutOfMemory(); }
[[noreturn]] void __throw_bad_array_new_length() { ErrorState::OutOfMemory(); }
[[noreturn]] void __throw_out_of_range(const char*) { ErrorState::OutOfMemory(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { ErrorState::OutOfMemory(); }
[[noreturn]] void __throw_logic_error(const char*) { ErrorState::OutOfMemory(); }
[[noreturn]] void __throw_invalid_argument(const char*) { ErrorState::OutOfMemory(); }
}  // namespace std

// A pure virtual call is a programming error: end at once instead of the runtime's handler.
extern "C" void __cxa_pure_virtual() { ExitProcess(2); }

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictDllSearch();
  LoadSystemLibs();
  SfxMain();
  return 0;
}
