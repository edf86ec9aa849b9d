#include "app/core/modURL.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "app/core/modString.h"

extern char** environ;

namespace modURL {

bool OpenURL(std::string& address) {
    // Only web addresses reach the opener: anything else gets the http scheme,
    // so a file path or another scheme can never be launched from here.
    if (!modString::StartsWith(address, "http://", modString::CompareText) &&
        !modString::StartsWith(address, "https://", modString::CompareText))
        address = "http://" + address;

    std::string program = "xdg-open";
    std::string arg = address;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // The opener may live as long as the browser it starts; reap it without waiting.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace modURL
