/* A SQLite extension whose code runs as soon as it is opened: it marks the
 * process (KB_TEST_MODULE_RAN), so a test sees that SQL loaded it. */
#include <sqlite3ext.h>
#include <stdlib.h>
SQLITE_EXTENSION_INIT1

__attribute__((constructor)) static void Opened(void) { setenv("KB_TEST_MODULE_RAN", "1", 1); }

__attribute__((visibility("default"))) int sqlite3_kbtestconstructor_init(sqlite3* db, char** error,
                                                                          const sqlite3_api_routines* api) {
    (void)db;
    (void)error;
    SQLITE_EXTENSION_INIT2(api);
    return SQLITE_OK;
}
