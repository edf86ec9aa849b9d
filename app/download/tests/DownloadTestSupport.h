#pragma once
// Shared helpers of the download wizards' tests.
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/TestHome.h"
#include "platform/testing/TestPaths.h"
#include "platform/testing/TestSupport.h"

namespace dltest {

using testsupport::at;

// A file of this folder's fixtures, whole.
inline std::string fixture(const char* name) {
    std::ifstream in(std::string(KB_SOURCE_DIR) + "/app/download/tests/fixtures/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every byte the settings store keeps on disk (the database and its journal).
inline std::string settingsFileBytes() {
    std::string all;
    for (const char* name : {"/registry.sqlite", "/registry.sqlite-wal", "/registry.sqlite-journal"}) {
        std::ifstream in(testing_home::path() + name, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

}  // namespace dltest

#include "app/core/modRegistry.h"
#include "platform/inet/Inet.h"
#include "platform/testing/LocalHttpServer.h"

namespace dltest {

// One test authority for the test program.
inline const testhttp::TestAuthority& authority() {
    static testhttp::TestAuthority ca;
    return ca;
}

// An https server on the loopback that the transfers trust, named as a
// service's address in its settings section for the test's length.
struct Service {
    Service(const std::string& section, testhttp::LocalHttpServer::RequestHandler handler)
        : server(options(), std::move(handler)) {
        inet::TrustAuthorityForTests(authority().CaPem());
        before = inet::SetTimeouts({5000, 5000});
        modRegistry::SaveRegSetting("", section, "ServiceURL", Variant(server.base()));
    }
    ~Service() {
        inet::TrustAuthorityForTests("");
        inet::SetTimeouts(before);
    }
    static testhttp::Options options() {
        testhttp::Options o;
        o.tls = &authority();
        return o;
    }
    testhttp::LocalHttpServer server;
    inet::Timeouts before;
};

}  // namespace dltest
