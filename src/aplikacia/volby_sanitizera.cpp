// Defaults of AddressSanitizer for the programs that start GTK and the web
// view (this program and the tests that build its windows); ASAN_OPTIONS
// given at run time still wins. These libraries keep caches and connections
// until the process ends; the leak suppressions name them by function, which
// only the slow unwinder's whole stacks can show. Other test programs keep
// the fast unwinder: every allocation they make is this project's own.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif
