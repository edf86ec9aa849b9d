// Installs the program's services once for the shell's tests, as the start-up
// does; the prompts stay headless until a test scripts its own, and sounds
// stay silent.
#include <gtest/gtest.h>

#include <optional>

#include "app/shell/ShellServices.h"
#include "platform/sound/Sound.h"
#include "platform/ui/Prompts.h"

namespace {

class ShellServicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        shellservices::Install();
        ui::setPrompts(&ui::headlessPrompts());
        silence_.emplace(false);
    }
    void TearDown() override {
        silence_.reset();
        shellservices::Uninstall();
    }

private:
    std::optional<sound::RecordingPlayer> silence_;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ShellServicesEnvironment);

}  // namespace
