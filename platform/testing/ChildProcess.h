#pragma once
// Runs this test binary again as a child process that does one job, for tests
// of what two processes see of each other. The child finds its job in the
// environment variable `jobVar` (and should _Exit with its status at start-up).
#include <string>
#include <sys/types.h>

namespace testsupport {
// -1 when the child could not be started. With an output path, the child's
// standard output and error go to that file instead of this process's.
pid_t SpawnSelf(const std::string& jobVar, const std::string& job, const std::string& outputPath = {});
// The child's exit status; 100 + signal when it was killed, -1 on failure.
int WaitChild(pid_t pid);

// Two writers of temporary files as a sweep sees them: the id of a process
// that has ended, and of one that runs (paused) until this object goes.
struct DeadAndLiveProcesses {
    pid_t dead = -1, live = -1;
    DeadAndLiveProcesses();
    ~DeadAndLiveProcesses();
    DeadAndLiveProcesses(const DeadAndLiveProcesses&) = delete;
    DeadAndLiveProcesses& operator=(const DeadAndLiveProcesses&) = delete;
};
}
