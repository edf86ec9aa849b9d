/* A shared library that is no SQLite extension: it has no entry point. */
__attribute__((visibility("default"))) int kb_test_not_an_extension(void) { return 1; }
