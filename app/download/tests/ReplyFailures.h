#pragma once
// Table tests of replies that are refused: the error number and the text
// the user is shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/oleaut/RuntimeError.h"

namespace replytest {

// The number and description of the RuntimeError f raises; {0, ""} for none.
inline std::pair<long, std::string> FailureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return {e.Number(), e.Description()};
    }
    return {0, ""};
}

struct FailureCase {
    std::string reply;
    long number;
    std::string description;
};

// Each reply read by parse fails with its number and description.
inline void ExpectFailures(const std::vector<FailureCase>& cases, const std::function<void(const std::string&)>& parse) {
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.reply);
        auto [number, description] = FailureOf([&] { parse(c.reply); });
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(description, c.description);
    }
}

}  // namespace replytest
