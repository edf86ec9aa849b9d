/*
 * Starts the running executable again with a job in its environment, collects a child's result,
 * and keeps one ended and one paused process for tests that need both. SpawnSelf returns without
 * waiting, so the caller reaps its child with WaitChild, once per pid. The pair is forked directly
 * and reaped by its own object.
 */
#include "platform/testing/ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

pid_t SpawnSelf(const std::string& jobVar, const std::string& job, const std::string& outputPath) {
    // With the '=' included, a longer variable name that merely begins with jobVar is kept.
    const std::string prefix = jobVar + "=";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind(prefix, 0) != 0) env.emplace_back(*e);
    env.push_back(prefix + job);
    // Pointers are taken once env is complete, since growing it could move the strings.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Sharing one open file gives both streams one offset, so neither overwrites the other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int WaitChild(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

DeadAndLiveProcesses::DeadAndLiveProcesses() {
    dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
}

DeadAndLiveProcesses::~DeadAndLiveProcesses() {
    // kill with -1 would signal every process this one is permitted to signal.
    if (live <= 0) return;
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}

}  // namespace testsupport
