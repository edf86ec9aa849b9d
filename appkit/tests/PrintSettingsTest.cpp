// The print settings: the current user's registry, the settings file in its
// three layouts, and the current printer they choose.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appkit/alprint.h"
#include "appkit/tests/PrintTestSupport.h"
#include "platform/registry/Registry.h"

namespace {

// Sends the print settings through the registry and the settings file, then checks which printer
// they select. The tests share the one record that Settings() returns, so each sets the fields it
// depends on before the call it checks. Registry values are also looked up directly and the
// written file is compared byte by byte, so a writer and reader that share a mistake do not pass
// unnoticed. The four flags are separate bits, joined with | to name a hive and a direction.
constexpr int32_t kMachine = 0x8, kUser = 0x10, kWrite = 0x20, kRead = 0x40;

// Returns a reference to the library's own record, so assigning to it changes what the al_
// functions work with.
al_print_settings& Settings() { return *al_get_print_settings(0); }

// Gives 0xDEAD when the key or value is missing or is not a DWORD, so a stored 0 can be told from
// nothing stored.
uint32_t Dword(const std::string& path, const std::string& name) {
    reg::HKey k{};
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, path, reg::KEY_QUERY_VALUE, &k) != reg::ERROR_SUCCESS) return 0xDEAD;
    // size goes in as the room in value, four bytes.
    uint32_t value = 0xDEAD, size = 4;
    reg::ValueType type = 0;
    reg::QueryValue(k, name, &type, reinterpret_cast<std::uint8_t*>(&value), &size);
    reg::CloseKey(k);
    // type stays 0 when the query fails, so this check covers that case too.
    return type == reg::REG_DWORD ? value : 0xDEAD;
}

TEST(PrintSettings, TheRegistryRoundTripsEverySetting) {
    al_print_settings& s = Settings();
    // The fits and limits all differ, so two fields swapped on the way to the registry or back
    // would show.
    s = al_print_settings{2, 3, 4, 1, 5, 6, 7, 0, "Alpha", 0};
    EXPECT_EQ(al_print_settings_registry(kUser | kWrite, "PrintApp"), 1);
    const std::string base = "Software\\Corvane\\PrintApp\\ZQAppl";
    EXPECT_EQ(Dword(base, "landscape"), 0u);
    EXPECT_EQ(Dword(base + "\\Table", "maxcols"), 4u);
    EXPECT_EQ(Dword(base + "\\Report", "fit"), 5u);

    // Wiped first, so the nonzero values checked below can only have come from the registry.
    s = al_print_settings{};
    EXPECT_EQ(al_print_settings_registry(kUser | kRead, "PrintApp"), 1);
    EXPECT_EQ(s.table_fit, 2);
    EXPECT_EQ(s.table_maxrows, 3);
    EXPECT_EQ(s.table_maxcols, 4);
    EXPECT_EQ(s.table_printlater, 1);
    EXPECT_EQ(s.report_fit, 5);
    EXPECT_EQ(s.report_maxrows, 6);
    EXPECT_EQ(s.report_maxcols, 7);
    EXPECT_STREQ(s.device, "Alpha");
    EXPECT_EQ(s.landscape, 0);

    // Neither hive named: both are meant, and the current user's is served.
    s.table_fit = 9;
    EXPECT_EQ(al_print_settings_registry(kWrite, "PrintApp"), 1);
    EXPECT_EQ(Dword(base + "\\Table", "fit"), 9u);
}

TEST(PrintSettings, TheMachineHiveAloneIsANoOpAndAMissingKeyFails) {
    al_print_settings& s = Settings();
    s = al_print_settings{1, 1, 1, 1, 1, 1, 1, 1, "x", 1};
    const al_print_settings before = s;
    EXPECT_EQ(al_print_settings_registry(kMachine | kWrite, "MachineOnly"), 1);
    EXPECT_EQ(al_print_settings_registry(kMachine | kRead, "MachineOnly"), 1);
    // The machine read must leave every byte of the record as it was, even though it answers 1.
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    reg::HKey k{};
    // The machine write must not have landed in the current user's hive instead.
    EXPECT_NE(reg::OpenKey(reg::HKEY_CURRENT_USER, "Software\\Corvane\\MachineOnly", reg::KEY_QUERY_VALUE, &k),
              reg::ERROR_SUCCESS);
    EXPECT_EQ(al_print_settings_registry(kUser | kRead, "NeverWritten"), 0);
}

// The process id keeps parallel runs apart and the counter keeps calls within one run apart. The
// caller removes the file.
std::string TempFile(const std::vector<unsigned char>& bytes) {
    static int n = 0;
    std::string name = std::filesystem::temp_directory_path() / ("kb-settings-" + std::to_string(getpid()) +
                                                                 "-" + std::to_string(n++));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its name is handed out.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return name;
}

// Deletes the file after reading, so each name from TempFile serves one call.
int32_t ReadFile(const std::string& name) {
    TK_FILE f = tk_file_open(name.c_str(), nullptr, 0, 0);
    EXPECT_NE(f, -1);
    int32_t r = al_print_settings_read(nullptr, f);
    tk_file_close(f);
    std::filesystem::remove(name);
    return r;
}

// Builds a file image: a four-byte version, then each word low byte first. Four words make 12
// bytes, eight make 20.
std::vector<unsigned char> Words(int32_t version, std::initializer_list<int16_t> words) {
    std::vector<unsigned char> b(4);
    std::memcpy(b.data(), &version, 4);
    for (int16_t w : words) {
        b.push_back(static_cast<unsigned char>(w & 0xFF));
        b.push_back(static_cast<unsigned char>((w >> 8) & 0xFF));
    }
    return b;
}

TEST(PrintSettings, TheFileReadsItsThreeLayoutsAndWritesTheLast) {
    // expected is compared only when answer is nonzero; in the failing cases it is just a filler.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        int32_t answer;
        al_print_settings expected;
    };
    // Device and orientation differ from those in the version 2 data, so it shows whether a layout
    // replaced them or kept them.
    const al_print_settings start{0, 1, 1, 0, 0, 1, 1, 0, "Beta", 1};
    // Version 2 is 54 bytes: 4 for the version, 16 for eight words, 32 for the device name and 2
    // for the orientation.
    std::vector<unsigned char> v2 = Words(2, {3, 2, 1, 1, 4, 5, 6, 0});
    // The array form fills the rest with zeros, so all 32 bytes copied below are defined.
    const char device[32] = "Alpha";
    v2.insert(v2.end(), device, device + 32);
    v2.push_back(0);
    v2.push_back(0);
    std::vector<unsigned char> unterminated = v2;
    // The name starts at byte 20, after the version and eight words. Filling all 32 bytes leaves
    // no terminator, so the reader has to end the name itself.
    std::memset(unterminated.data() + 20, 'x', 32);
    const Case cases[] = {
        {"version 0: the table group", Words(0, {3, 2, 1, 1}), 1, {3, 2, 1, 1, 0, 1, 1, 0, "Beta", 1}},
        {"version 1: both groups, device and orientation kept", Words(1, {3, 2, 1, 1, 4, 5, 6, 1}), 1,
         {3, 2, 1, 1, 4, 5, 6, 1, "Beta", 1}},
        {"version 2", v2, 1, {3, 2, 1, 1, 4, 5, 6, 0, "Alpha", 0}},
        {"a name without its end is cut", unterminated, 1,
         {3, 2, 1, 1, 4, 5, 6, 0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0}},
        {"a later version is accepted unread", Words(3, {9, 9, 9, 9}), 1, start},
        {"a short file fails", Words(1, {3, 2, 1}), 0, start},
        {"no version", {1, 0}, 0, start},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a field that a layout does not carry shows the starting value
        // and not the previous case's.
        Settings() = start;
        EXPECT_EQ(ReadFile(TempFile(c.bytes)), c.answer) << c.what;
        if (c.answer) {
            // Compares the whole record, including the bytes behind the device name, so remains of
            // a longer old name would fail.
            EXPECT_EQ(std::memcmp(&Settings(), &c.expected, sizeof c.expected), 0) << c.what;
        }
    }

    // The low 16 bits of 0x10000 are 0, which matches the two zero bytes that end v2.
    Settings() = al_print_settings{3, 2, 1, 1, 4, 5, 6, 0, "Alpha", 0x10000};
    const std::string name = TempFile({});
    TK_FILE f = tk_file_open(name.c_str(), nullptr, 0, 0x08000000);
    ASSERT_NE(f, -1);
    EXPECT_EQ(al_print_settings_write(nullptr, f), 1);
    // Closed before the file is read back, so that everything written is there to compare.
    tk_file_close(f);
    std::ifstream in(name, std::ios::binary);
    std::vector<unsigned char> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, v2);  // landscape keeps its low 16 bits
    std::filesystem::remove(name);
}

using CurrentPrinter = printtest::Scheduler;

TEST_F(CurrentPrinter, TheSavedDeviceElseTheDefaultInTheSavedOrientation) {
    struct Case {
        const char* device;
        int32_t landscape;
        const char* chosen;
        int16_t orientation;
    };
    const Case cases[] = {
        {"", 1, "Beta", TK_DMORIENT_LANDSCAPE},       // the initial settings
        {"aLPHA", 0, "Alpha", TK_DMORIENT_PORTRAIT},  // found in any case
        {"Gone", 1, "Beta", TK_DMORIENT_LANDSCAPE},   // no longer there
    };
    for (const Case& c : cases) {
        // The current printer is kept between calls, so without this the second case would get the
        // first one's printer.
        al_current_printer_free();
        std::strcpy(Settings().device, c.device);
        Settings().landscape = c.landscape;
        TK_PRINTER* p = al_current_printer();
        ASSERT_NE(p, nullptr) << c.device;
        // The answer carries the queue's own spelling: "aLPHA" in the settings gives "Alpha".
        EXPECT_STREQ(p->device, c.chosen);
        ASSERT_NE(p->devMode, nullptr);
        EXPECT_EQ(p->devMode->orientation, c.orientation) << c.device;
        EXPECT_EQ(al_current_printer(), p);  // kept
    }
    // Without a queue: the PDF printer.
    Use(empty_);
    // The settings still name "Gone" here, so neither a saved device nor a default queue is left
    // to choose.
    ASSERT_NE(al_current_printer(), nullptr);
    EXPECT_STREQ(al_current_printer()->device, "Print to PDF");
}

}  // namespace
