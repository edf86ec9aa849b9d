#pragma once
// Small helpers every test folder shares.
#include <functional>
#include <string>

#include "platform/oleaut/Locale.h"
#include "platform/oleaut/RuntimeError.h"

namespace testsupport {

// The number of the RuntimeError the call raised, 0 when it raised none.
inline long ErrorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

// Switches the regional settings for one test and restores en_US after it.
struct LocaleGuard {
    explicit LocaleGuard(const std::string& name) { Locale::SetCurrent(name); }
    ~LocaleGuard() { Locale::SetCurrent("en_US"); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;
};

}  // namespace testsupport
