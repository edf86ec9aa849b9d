#pragma once
// The guard on SQL's load_extension() (libkb_sqlite_guard.so, never unloaded).
#ifdef __cplusplus
extern "C" {
#endif

// Has SQLite set the guard's authorizer on every connection it opens from now
// on; a connection opened before stays unguarded.
void kb_sqlite_guard_register(void);

#ifdef __cplusplus
}
#endif
