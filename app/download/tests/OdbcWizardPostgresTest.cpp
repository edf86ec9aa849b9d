// The ODBC download wizard on the PostgreSQL test cluster.
#include <gtest/gtest.h>
