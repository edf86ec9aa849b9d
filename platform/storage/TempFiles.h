#pragma once
// The temporary a writer makes beside the file it replaces, named
// ".<name>.<pid>.<n>.tmp", and the sweep that removes those a killed writer
// left. Header only: every writer that replaces a file through a temporary
// one names it so, and any later save of that name clears what is stale (the
// program's start clears those of any name in the folders it saves to).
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

// The writer's process id of an entry ".<name>.<pid>.<n>.tmp" of any name, and
// that name; 0 when the entry is none.
inline pid_t OwnerOfAny(const std::string& entry, std::string* name = nullptr) {
    const std::string tail = ".tmp";
    if (entry.size() <= 1 + tail.size() || entry[0] != '.' ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    const std::string body = entry.substr(1, entry.size() - 1 - tail.size());
    const size_t countDot = body.rfind('.');
    if (countDot == std::string::npos || countDot == 0) return 0;
    const size_t pidDot = body.rfind('.', countDot - 1);
    if (pidDot == std::string::npos || pidDot == 0) return 0;
    auto digits = [&](size_t from, size_t to) {
        if (from >= to) return false;
        for (size_t i = from; i < to; ++i)
            if (body[i] < '0' || body[i] > '9') return false;
        return true;
    };
    if (!digits(pidDot + 1, countDot) || !digits(countDot + 1, body.size()) || countDot - pidDot - 1 > 9) return 0;
    const auto pid = static_cast<pid_t>(std::stol(body.substr(pidDot + 1, countDot - pidDot - 1)));
    if (pid > 0 && name) *name = body.substr(0, pidDot);
    return pid;
}

// The writer's process id in an entry ".<name>.<pid>.<n>.tmp"; 0 when the entry is none.
inline pid_t Owner(const std::string& entry, const std::string& name) {
    std::string its;
    const pid_t owner = OwnerOfAny(entry, &its);
    return its == name ? owner : 0;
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

namespace detail {

// Removes the entries of `folder` whose writer `owner` names and no longer runs.
inline void Sweep(const std::filesystem::path& folder, const std::function<pid_t(const std::string& entry)>& owner,
                  const std::function<bool(const std::string& path)>& stale) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> gone;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        const pid_t writer = owner(entry);
        if (writer <= 0) continue;
        const std::string full = (folder / entry).string();
        if (writer == ::getpid()) {
            if (!stale || !stale(full)) continue;
        } else if (::kill(writer, 0) == 0 || errno != ESRCH) {
            continue;  // its writer may still be at work
        }
        // Only a plain file of this user's: another's is not ours to remove.
        struct stat st {};
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) gone.push_back(full);
    }
    ::closedir(dir);
    for (const auto& f : gone) ::unlink(f.c_str());
}

}  // namespace detail

// Removes the temporaries of `name` in `folder` whose writer no longer runs.
// This process's own are left unless `stale` says one is (a writer that keeps
// a list of those it is writing). A link or a folder of that name is not ours.
inline void RemoveStale(const std::filesystem::path& folder, const std::string& name,
                        const std::function<bool(const std::string& path)>& stale = {}) {
    detail::Sweep(folder, [&](const std::string& entry) { return Owner(entry, name); }, stale);
}

// The same for the temporaries of every name in `folder`: what killed writers
// left of files that may never be saved again. This process's own stay.
inline void RemoveStaleOfAnyName(const std::filesystem::path& folder) {
    detail::Sweep(folder, [](const std::string& entry) { return OwnerOfAny(entry); }, {});
}

}  // namespace tempfiles
