#pragma once
// The temporary a writer makes beside the file it replaces, named
// ".<name>.<pid>.<n>.tmp", and the sweep that removes those a killed writer
// left. Header only: every writer that replaces a file through a temporary
// one names it so, and any later save of that name clears what is stale.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tempfiles {

// The writer's process id in an entry ".<name>.<pid>.<n>.tmp"; 0 when the entry is none.
inline pid_t Owner(const std::string& entry, const std::string& name) {
    const std::string head = "." + name + ".", tail = ".tmp";
    if (entry.size() <= head.size() + tail.size() || entry.compare(0, head.size(), head) != 0 ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    const std::string mid = entry.substr(head.size(), entry.size() - head.size() - tail.size());
    const size_t dot = mid.find('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 == mid.size()) return 0;
    for (size_t i = 0; i < mid.size(); ++i)
        if (i != dot && (mid[i] < '0' || mid[i] > '9')) return 0;
    if (dot > 9) return 0;
    return static_cast<pid_t>(std::stol(mid.substr(0, dot)));
}

// Creates a fresh temporary for `name` in `folder` exclusively (never through
// a planted link); its path in `path`. -1 when none can be made.
inline int CreateBeside(const std::filesystem::path& folder, const std::string& name, std::string& path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = (folder / ("." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp"))
                   .string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Removes the temporaries of `name` in `folder` whose writer no longer runs.
// This process's own are left unless `stale` says one is (a writer that keeps
// a list of those it is writing). A link or a folder of that name is not ours.
inline void RemoveStale(const std::filesystem::path& folder, const std::string& name,
                        const std::function<bool(const std::string& path)>& stale = {}) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> gone;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        const pid_t owner = Owner(entry, name);
        if (owner <= 0) continue;
        const std::string full = (folder / entry).string();
        if (owner == ::getpid()) {
            if (!stale || !stale(full)) continue;
        } else if (::kill(owner, 0) == 0 || errno != ESRCH) {
            continue;  // its writer may still be at work
        }
        struct stat st {};
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) gone.push_back(full);
    }
    ::closedir(dir);
    for (const auto& f : gone) ::unlink(f.c_str());
}

}  // namespace tempfiles
