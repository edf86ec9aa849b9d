/* The guard on SQL's load_extension(): an authorizer that refuses the
 * function, set on every SQLite connection the process opens once it is
 * registered. It lives in a library of its own, plain C bound to SQLite and
 * the C library alone, that is never unloaded: every connection keeps a
 * pointer to the authorizer for its life, whoever unloads the libraries that
 * brought it in. */
#include <sqlite3.h>

#include "platform/dao/guard/SqliteGuard.h"

static int RefuseLoadingExtensions(void* unused, int action, const char* a, const char* function, const char* b,
                                   const char* c) {
    (void)unused;
    (void)a;
    (void)b;
    (void)c;
    return action == SQLITE_FUNCTION && function && sqlite3_stricmp(function, "load_extension") == 0 ? SQLITE_DENY
                                                                                                      : SQLITE_OK;
}

static int GuardConnection(sqlite3* db, char** error, const sqlite3_api_routines* api) {
    (void)error;
    (void)api;
    sqlite3_set_authorizer(db, RefuseLoadingExtensions, 0);
    return SQLITE_OK;
}

void kb_sqlite_guard_register(void) {
    /* SQLite keeps one entry however often it is registered. */
    sqlite3_auto_extension((void (*)(void))GuardConnection);
}
