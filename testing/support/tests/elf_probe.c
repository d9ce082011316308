/* A small shared object whose exports and needs the ELF reader's tests know: two exported
   functions, one hidden, and a use of libm. */
#include <math.h>

__attribute__((visibility("default"))) double kv1_elf_probe_first(double x) { return cos(x); }

__attribute__((visibility("default"))) int kv1_elf_probe_second(void) { return 2; }

int kv1_elf_probe_hidden(void) { return 3; }
