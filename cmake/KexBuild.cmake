# Shared build rules: warnings, the platform backend chosen by file suffix, size flags for the
# cross build, and the sanitizer switch.

# Sources of one folder: every .cpp, minus the backend that is not ours (`*_win32.cpp` are built
# only for Windows, `*_posix.cpp` only elsewhere).
function(kex_folder_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-class-memaccess>)
endif()

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE_OFF _WIN32_WINNT=0x0600 WINVER=0x0600)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--gc-sections)
  if(CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
    add_link_options(-s)
  endif()
endif()

if(KEX_SANITIZE)
  # No vptr check: it needs RTTI, which the core is built without (-fno-rtti).
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()

if(KEX_FUZZ)
  # Coverage feedback from everything the harnesses link (the core), not only from the harness.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Flags for code that goes into the module: no exceptions, no RTTI.
set(KEX_MODULE_FLAGS -fno-exceptions -fno-rtti)
# The module's code throws nothing and is never unwound through: no unwind tables (a fifth of the
# image otherwise). One thread: static locals need no guards. No data sections: with them the PE
# compiler gives every zero-initialised object a .data$ section of its own, stored in the file,
# instead of .bss (33 KB of zeros in the image, sfxState alone 8.5 KB).
set(KEX_MODULE_WIN32_EXTRA -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
    -fno-data-sections)
set(KEX_MODULE_WIN32_FLAGS ${KEX_MODULE_FLAGS} ${KEX_MODULE_WIN32_EXTRA})
