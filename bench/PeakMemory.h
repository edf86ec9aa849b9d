#pragma once
// The process's own resident memory, for benchmarks that report a peak: the
// peak is started anew (through /proc/self/clear_refs) just before the work,
// what was freed before is handed back first, and the peak's growth over what
// was resident before is what the work took.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// A figure of /proc/self/status, in KiB.
inline long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

class PeakWatch {
public:
    // False when the peak could not be started anew.
    bool Start() {
        malloc_trim(0);
        bool reset = false;
        if (const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC); fd >= 0) {
            reset = ::write(fd, "5", 1) == 1;
            ::close(fd);
        }
        before_ = StatusKiB("VmRSS:");
        return reset;
    }
    long BeforeKiB() const { return before_; }
    long PeakKiB() const { return StatusKiB("VmHWM:"); }
    long GrowthKiB() const { return PeakKiB() - before_; }

private:
    long before_ = 0;
};

}  // namespace bench
