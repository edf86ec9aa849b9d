// Installs the program's services once for the shell's tests, as the start-up
// does; the prompts stay headless until a test scripts its own.
#include <gtest/gtest.h>

#include "app/shell/ShellServices.h"
#include "platform/ui/Prompts.h"

namespace {

class ShellServicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        shellservices::Install();
        ui::setPrompts(nullptr);
    }
    void TearDown() override { shellservices::Uninstall(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ShellServicesEnvironment);

}  // namespace
