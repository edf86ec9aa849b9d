/*
 * Feeds connect strings through set_string, which splits them into name and value pairs, and reads
 * them back whole with get_string or one at a time with get_value. Masking of passwords goes its
 * own way through sl_mask_passwords, which also handles text the parser refuses.
 */
#include <string>

#include <gtest/gtest.h>

#include "storage/sulkan3.h"

namespace {

TEST(ConnectStringTest, ParsesAndJoins) {
    SL_CONSTR c;
    ASSERT_EQ(c.set_string("DSN=meter;DBQ=c:\\data\\m.mdb;"), 1);
    EXPECT_EQ(c.get_count(), 2);
    EXPECT_STREQ(c.get_string(), "DSN=meter;DBQ=c:\\data\\m.mdb");
    EXPECT_STREQ(c.get_short_name(), "c:\\data\\m.mdb");
    EXPECT_STREQ(c.get_value("dsn"), "meter");
    // A name has to match in full though not in case: "dsn" finds DSN, "DS" does not.
    EXPECT_EQ(c.get_value("DS"), nullptr);
    ASSERT_EQ(c.set_value("dsn", std::string(200, 'x').c_str()), 1);
    // The pair takes the caller's spelling of the name along with the new value.
    EXPECT_EQ(std::string(c.get_string()).substr(0, 4), "dsn=");
    EXPECT_EQ(c.set_value("uid", "a"), 0);
    SL_CONSTR d;
    ASSERT_EQ(d.set_string("Driver=SQLite3;Database=x.db"), 1);
    EXPECT_STREQ(d.get_short_name(), "Driver=SQLite3;Database=x.db");
}

TEST(ConnectStringTest, BracedValuesKeepSeparators) {
    SL_CONSTR c;
    ASSERT_EQ(c.set_string("Driver={PostgreSQL Unicode};PWD={a;b=c}};d};UID=me"), 1);
    EXPECT_EQ(c.get_count(), 3);
    // The doubled }} does not close the value, which runs on to the single } after d.
    EXPECT_STREQ(c.get_value("pwd"), "{a;b=c}};d}");
    EXPECT_STREQ(c.get_string(), "Driver={PostgreSQL Unicode};PWD={a;b=c}};d};UID=me");
}

TEST(ConnectStringTest, RefusesWhatDoesNotParse) {
    for (const char* text : {"", "no pairs here", "A=1;B=x=y", "A=;B=2", "=1", "PWD={open"}) {
        SL_CONSTR c;
        // A good string goes in first, to show that a failed parse clears what was held.
        ASSERT_EQ(c.set_string("X=1"), 1);
        EXPECT_EQ(c.set_string(text), 0) << text;
        EXPECT_EQ(c.get_count(), 0) << text;
        EXPECT_STREQ(c.get_string(), "") << text;
    }
}

TEST(ConnectStringTest, PasswordsAreMasked) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"DSN=m;UID=u;PWD=secret", "DSN=m;UID=u;PWD=*****"},
        {"Driver=x;Password={se;cret}", "Driver=x;Password=*****"},
        {"pwd=a=b;uid=u", "pwd=*****;uid=u"},  // unreadable: masked in place
        {"DSN=m;SSLPassword = 'a b;c';UID=u", "DSN=m;SSLPassword = *****;UID=u"},
    };
    for (const Case& c : cases) {
        char out[128];
        sl_mask_passwords(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

}  // namespace
