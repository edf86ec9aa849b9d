// libFuzzer target for the source descriptors' records (the part of a
// profile's record that names where it came from). The first byte picks the
// class, the rest is its record. A damaged or newer record may be refused
// with an error; one that reads must write a record that reads back to the
// same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "app/core/modFile.h"
#include "app/model/SourceDescriptor.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/FuzzScratch.h"

namespace {

constexpr const char* Classes[] = {"clsSourceCMEP", "clsSourceEnergy1st", "clsSourceGooglePowerMeter",
                                   "clsSourceHTTP", "clsSourceMeterSmart", "clsSourceODBC", "clsSourcePGE",
                                   "clsSourceSCE", "clsSourceSDGE", "clsSourceZentra"};

const std::string& FuzzDir() {
    static const std::string dir = [] {
        const std::filesystem::path d = fuzzscratch::Path("source_fuzz");
        std::filesystem::create_directories(d);
        return d.string();
    }();
    return dir;
}

void RemoveFuzzDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FuzzDir(), ignored);
}

std::string Slurp(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// Reads the file into a new descriptor; false when it is refused.
bool Read(const std::string& path, const char* cls, SourceDescriptorRef& out) {
    out = SourceDescriptors::Create(cls);
    if (!out) std::abort();
    const int fn = modFile::OpenFileByMode(path, modFile::ModeBinary, modFile::AccessRead);
    if (fn <= 0) std::abort();
    modFile::FileNumberGuard guard(fn);
    try {
        out->ReadFromFile(fn);
    } catch (const RuntimeError&) {
        return false;
    }
    return true;
}

std::string Write(const std::string& path, const SourceDescriptor& d) {
    std::filesystem::remove(path);
    {
        const int fn = modFile::OpenFileByMode(path, modFile::ModeBinary, modFile::AccessWrite);
        if (fn <= 0) std::abort();
        modFile::FileNumberGuard guard(fn);
        d.AppendToFile(fn);
    }
    return Slurp(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* cls = Classes[data[0] % (sizeof Classes / sizeof *Classes)];
    const std::string in = FuzzDir() + "/in.bin", out = FuzzDir() + "/out.bin";
    // Registered after the name exists, so it runs before the name goes.
    static const bool cleanup = (std::atexit(RemoveFuzzDir), true);
    (void)cleanup;
    std::ofstream(in, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    SourceDescriptorRef first;
    if (!Read(in, cls, first)) return 0;
    const std::string written = Write(out, *first);
    SourceDescriptorRef second;
    if (!Read(out, cls, second)) std::abort();
    if (Write(in, *second) != written) std::abort();
    return 0;
}
