// Reports from the libraries behind the alert dialog, not from our code: fontconfig (which
// pango uses to find fonts) keeps its configuration for the life of the process, and
// fontconfig and glib synchronise in ways ThreadSanitizer cannot see in uninstrumented code.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "called_from_lib:libfontconfig.so\n"
         "called_from_lib:libglib-2.0.so\n"
         "called_from_lib:libpangoft2-1.0.so\n"
         "mutex:libfontconfig.so\n"
         "mutex:libpangoft2-1.0.so\n"
         "thread:libglib-2.0.so\n"
         "race:libfontconfig.so\n"
         "race:libglib-2.0.so\n"
         "race:libpango-1.0.so\n"
         "race:libpangoft2-1.0.so\n"
         "race:libcairo.so\n";
}
