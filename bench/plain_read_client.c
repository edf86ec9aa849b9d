/* A plain ODBC client outside the program: connects first, then times the
 * read of intervaldata rows of the channels given, a select a channel ordered
 * by gmt, every column bound over a row array of 1024 rows (integers as
 * SQLINTEGER, doubles as SQL_C_DOUBLE, timestamps as SQL_TIMESTAMP_STRUCT).
 * Prints the rows, a checksum and the read's wall and CPU seconds.
 *   cc -O2 -o plain_read_client plain_read_client.c -lodbc
 *   plain_read_client "<connect string>" rid:chan [rid:chan ...]
 * or, for the ODBC wizard's table, odbc:<channel ID> in place of rid:chan.
 *   plain_read_client --serve
 * keeps the process (and its driver) for many reads, as the program's
 * process is kept, reading lines from its input:
 *   connect <connect string>   a new connection, used once (a select of
 *                              nothing), then "connected"
 *   read rid:chan ...          the read, timed and printed as above */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kRows = 1024, kColumns = 53 };

static double Now(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void Must(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const char* what) {
    if (SQL_SUCCEEDED(rc)) return;
    SQLCHAR state[6] = "", text[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len);
    fprintf(stderr, "%s: %s %s\n", what, state, text);
    exit(1);
}

/* Reads the channels named by argv[first..argc) on the connection, timed;
 * 2 on a channel that does not read. */
static int Read(SQLHDBC dbc, int argc, char** argv, int first) {
    /* Column-wise arrays: kinds of intervaldata's columns in order. */
    static SQLINTEGER ints[kColumns][kRows];
    static double doubles[kColumns][kRows];
    static SQL_TIMESTAMP_STRUCT stamps[kColumns][kRows];
    static SQLLEN ind[kColumns][kRows];
    SQLULEN fetched = 0;
    long long rows = 0;
    double sum = 0;
    const double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
    for (int a = first; a < argc; ++a) {
        int rid = 0, chan = 0, wizard = 0;
        char sql[256];
        if (sscanf(argv[a], "odbc:%d", &chan) == 1) {
            /* The ODBC wizard's table: its interval select's columns. */
            wizard = 1;
            snprintf(sql, sizeof sql,
                     "SELECT Timestamp, Value, Flag, Modified FROM IntervalData WHERE ChannelID = %d ORDER BY Timestamp",
                     chan);
        } else if (sscanf(argv[a], "%d:%d", &rid, &chan) == 2) {
            snprintf(sql, sizeof sql, "select * from intervaldata where rid = %d and logicalchan = %d order by gmt",
                     rid, chan);
        } else {
            return 2;
        }
        const int columns = wizard ? 4 : kColumns;
        SQLHSTMT h;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
        SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0);
        SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)kRows, 0);
        SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        Must(SQLExecDirect(h, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, h, "selecting");
        for (int c = 0; c < columns; ++c) {
            /* rid, logicalchan, gmt, localtime, numint, then value/status pairs;
             * or Timestamp, Value, Flag, Modified */
            const int stamp = wizard ? c == 0 || c == 3 : c == 2 || c == 3;
            const int real = wizard ? c == 1 : c >= 5 && (c - 5) % 2 == 0;
            if (stamp)
                SQLBindCol(h, c + 1, SQL_C_TYPE_TIMESTAMP, stamps[c], sizeof stamps[c][0], ind[c]);
            else if (real)
                SQLBindCol(h, c + 1, SQL_C_DOUBLE, doubles[c], 8, ind[c]);
            else
                SQLBindCol(h, c + 1, SQL_C_SLONG, ints[c], 4, ind[c]);
        }
        SQLRETURN rc;
        while ((rc = SQLFetch(h)) != SQL_NO_DATA) {
            Must(rc, SQL_HANDLE_STMT, h, "fetching");
            for (SQLULEN r = 0; r < fetched; ++r)
                for (int c = wizard ? 1 : 5; c < columns; c += wizard ? columns : 2)
                    if (ind[c][r] != SQL_NULL_DATA) sum += doubles[c][r];
            rows += (long long)fetched;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    printf("rows %lld sum %.6f wall %.4f cpu %.4f\n", rows, sum, Now(CLOCK_MONOTONIC) - wall,
           Now(CLOCK_PROCESS_CPUTIME_ID) - cpu);
    fflush(stdout);
    return 0;
}

static void Connect(SQLHDBC dbc, const char* connect) {
    Must(SQLDriverConnect(dbc, NULL, (SQLCHAR*)connect, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT), SQL_HANDLE_DBC,
         dbc, "connecting");
}

/* --serve: a connection a "connect" line, reads on it a "read" line. */
static int Serve(SQLHDBC dbc) {
    static char line[1 << 16];
    char* words[4096];
    int connected = 0;
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = 0;
        if (strncmp(line, "connect ", 8) == 0) {
            if (connected) SQLDisconnect(dbc);
            Connect(dbc, line + 8);
            connected = 1;
            SQLHSTMT h;
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
            Must(SQLExecDirect(h, (SQLCHAR*)"select 1 where 1 = 0", SQL_NTS), SQL_HANDLE_STMT, h, "using");
            SQLFreeHandle(SQL_HANDLE_STMT, h);
            printf("connected\n");
            fflush(stdout);
        } else if (strncmp(line, "read ", 5) == 0 && connected) {
            int n = 0;
            for (char* w = strtok(line + 5, " "); w && n < 4096; w = strtok(NULL, " ")) words[n++] = w;
            if (Read(dbc, n, words, 0)) return 2;
        } else {
            fprintf(stderr, "not understood: %s\n", line);
            return 2;
        }
    }
    if (connected) SQLDisconnect(dbc);
    return 0;
}

int main(int argc, char** argv) {
    const int serve = argc == 2 && strcmp(argv[1], "--serve") == 0;
    if (argc < 3 && !serve) {
        fprintf(stderr, "usage: %s <connect string> rid:chan ... | --serve\n", argv[0]);
        return 2;
    }
    SQLHENV env;
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    int rc = 0;
    if (serve) {
        rc = Serve(dbc);
    } else {
        Connect(dbc, argv[1]);
        rc = Read(dbc, argc, argv, 2);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rc;
}
