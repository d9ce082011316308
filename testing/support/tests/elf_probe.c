/* A small shared object whose exports, needs and functions the ELF reader's tests know: two
   exported functions, one hidden, one local to this file, and a use of libm. */
#include <math.h>

__attribute__((visibility("default"))) double kv1_elf_probe_first(double x) { return cos(x); }

__attribute__((noinline)) static int kv1_elf_probe_static(int x) { return x * 7 + 1; }

__attribute__((visibility("default"))) int kv1_elf_probe_second(int x) { return kv1_elf_probe_static(x) - 1; }

int kv1_elf_probe_hidden(void) { return 3; }
