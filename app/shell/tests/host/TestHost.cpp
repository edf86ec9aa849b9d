// The program as the hand-off tests run it in processes of their own: the
// real start-up, with prompts that take their default answers and each
// start-up step appended to the file named by KESTRABEL_TEST_LOG.
#include <QApplication>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/Startup.h"
#include "platform/ui/Prompts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* log = std::getenv("KESTRABEL_TEST_LOG");
    const std::string logPath = log ? log : "";
    modMain::StartOptions options;
    options.prompts = &ui::headlessPrompts();
    options.observer = [logPath](const std::string& step) {
        if (logPath.empty()) return;
        std::ofstream out(logPath, std::ios::app);
        out << step << "\n";
    };
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return modMain::Run(args, options);
}
