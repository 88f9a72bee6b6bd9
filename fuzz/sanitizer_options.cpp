// Sanitizer defaults of the libFuzzer programs (ASAN_OPTIONS still wins).
//
// A smaller quarantine of freed memory: with the default 256 MB, every run
// allocated memory that had left the caches (and was given back to the
// system) long before, which cost the encoder round trips a third of their
// time. A run frees a few hundred KB at most, so a use after free within a
// run, or in the next few hundred runs, is still caught.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
