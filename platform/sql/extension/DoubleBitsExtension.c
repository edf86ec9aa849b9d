/* A SQLite extension the ODBC driver loads into a connection (its LoadExt
 * key): kb_double_bits(x), the 64 bits of x's double as a signed integer, or
 * NULL for NULL. It spares SQLite computing the bits in SQL arithmetic (see
 * DoubleBits.h), which costs several times a plain scan. */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <string.h>

static void DoubleBits(sqlite3_context* context, int argc, sqlite3_value** argv) {
    (void)argc;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const double d = sqlite3_value_double(argv[0]);
    sqlite3_int64 bits;
    memcpy(&bits, &d, sizeof bits);
    sqlite3_result_int64(context, bits);
}

/* The entry point SQLite derives from the file name (libkb_double_bits.so). */
__attribute__((visibility("default"))) int sqlite3_kbdoublebits_init(sqlite3* db, char** error,
                                                                     const sqlite3_api_routines* api) {
    (void)error;
    SQLITE_EXTENSION_INIT2(api);
    /* The driver turns extension loading on, load_extension() in SQL too;
     * it goes off again, as on any connection (this one loads last). */
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, (int*)0);
    return sqlite3_create_function(db, "kb_double_bits", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   0, DoubleBits, 0, 0);
}
