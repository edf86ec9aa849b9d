// The Energy1st addresses: keys in order, values intact, the password a secret.
#include <gtest/gtest.h>

#include "app/download/Energy1stRequests.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/LocalHttpServer.h"
#include "platform/testing/TestSupport.h"

namespace {

TEST(Energy1stRequests, TheTwoAddresses) {
    // The date and time in the address must keep their slashes and colons under a German locale
    // too.
    testsupport::LocaleGuard german("de_DE");
    testhttp::LocalHttpServer server([](const std::string&) { return testhttp::Reply{200, "ok"}; });
    // The blanks around the base and its closing slash are dropped, so the path is joined with a
    // single slash.
    inet::Url tree = energy1st::TreeUrl(" https://e1.example/ ", "me", "a&b#c+d%e f");
    EXPECT_TRUE(tree.HasSecret());
    // Shown puts *** in place of the password.
    EXPECT_EQ(tree.Shown(), "https://e1.example/JVT/jvtdata.php?username=me&passwd=***");
    inet::Url readings = energy1st::ReadingsUrl("https://e1.example", "me", "pw", 1042, 5,
                                                oledate::DateSerial(2021, 6, 1) + oledate::TimeSerial(13, 45, 0));
    EXPECT_EQ(readings.Shown(),
              "https://e1.example/JVT/jvtreadings.php?username=me&passwd=***&id=1042&type=5&from=06%2F01%2F2021%2013%3A45%3A00");
    // A start date of 0 leaves the "from" key out altogether.
    EXPECT_EQ(energy1st::ReadingsUrl("https://e1.example", "me", "pw", 7, 6, 0).Shown(),
              "https://e1.example/JVT/jvtreadings.php?username=me&passwd=***&id=7&type=6");
    // Over plain http the password stays home.
    try {
        // The server speaks plain http, so Get must raise before anything is sent. The empty
        // target list below proves that no request arrived.
        inet::Get(inet::Request(energy1st::TreeUrl(server.base(), "me", "pw")));
        FAIL() << "sent";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), inet::ErrProtocol);
    }
    EXPECT_TRUE(server.targets().empty());
}

}  // namespace
