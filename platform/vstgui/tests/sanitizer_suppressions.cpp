// fontconfig keeps its configuration caches for the life of the process by design, and pango
// fills them on a thread of its own ("[pango] FcInit") with fontconfig's own atomics, which
// ThreadSanitizer cannot see. Neither is a fault of ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\n"
         "race:libglib-2.0.so\n"
         "race:libpango-1.0.so\n"
         "race:libpangoft2-1.0.so\n";
}
