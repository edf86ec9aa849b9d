/*
 * Checks the serial port functions over a pseudo-terminal, with the bytes at one end compared with
 * what the port wrote or read at the other. The fixture opens both ends and then the port by its
 * device name, so a test can act as the remote side and ask how many bytes wait unread. Time-outs,
 * purging and line state are set on that live port. The settings text, the control block and the
 * device names are checked without a port, and so are the exported ordinals.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/window/Serial.h"
#include "toolkit/runtime/tk.h"

namespace {

// A pseudo-terminal pair: the port opens the device side, the test plays the
// far end on the other.
class Serial : public ::testing::Test {
protected:
    // near_ stays open beside the port's own descriptor, so Pending can query the device side
    // without going through the port.
    void SetUp() override {
        char name[256];
        ASSERT_EQ(openpty(&far_, &near_, name, nullptr, nullptr), 0);
        device_ = name;
        ASSERT_EQ(tk_comm_open(&port_, device_.c_str(), 4096, 4096), 0);
        ASSERT_NE(port_, nullptr);
    }
    void TearDown() override {
        // Null when a test has closed the port itself or the open failed.
        if (port_) tk_comm_close(port_);
        close(far_);
        close(near_);
    }
    void Send(const std::string& bytes) {
        // A failed check in this helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(write(far_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads exactly n bytes at the far end.
    std::string Receive(size_t n) {
        std::string out;
        while (out.size() < n) {
            char buf[4096];
            ssize_t r = read(far_, buf, std::min(sizeof buf, n - out.size()));
            if (r <= 0) break;
            out.append(buf, static_cast<size_t>(r));
        }
        return out;
    }
    // Waits until the device side holds n bytes not yet read.
    bool Pending(int n) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int have = -1;
        while (ioctl(near_, FIONREAD, &have) == 0 && have < n) {
            if (std::chrono::steady_clock::now() > until) return false;
            usleep(1000);
        }
        return have == n;
    }
    int far_ = -1, near_ = -1;
    std::string device_;
    TK_COMM port_ = nullptr;
};

// Includes zero, line ends and the flow control characters, so a terminal layer that interprets
// any byte would change the text. AllBytes(4) is 1024 bytes.
std::string AllBytes(int times) {
    std::string s;
    for (int t = 0; t < times; ++t)
        for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

TEST_F(Serial, WholeBuffersBothWays) {
    std::string out = AllBytes(4);
    // Nobody reads the far end during this write, so the data must fit into the kernel's buffer.
    ASSERT_EQ(tk_comm_write(port_, out.data(), static_cast<int32_t>(out.size())), 0);
    EXPECT_EQ(Receive(out.size()), out);

    std::string in = AllBytes(3);
    Send(in);
    std::vector<char> got(in.size());
    ASSERT_EQ(tk_comm_read(port_, got.data(), static_cast<int32_t>(got.size())), 0);
    EXPECT_EQ(std::string(got.begin(), got.end()), in);
    EXPECT_EQ(tk_comm_read(port_, got.data(), 0), 0);
}

TEST_F(Serial, AReadShortOfItsLengthTimesOut) {
    TK_COMMTIMEOUTS t{0, 0, 50, 0, 0};
    ASSERT_EQ(tk_comm_set_state(port_, 0, nullptr, &t), 0);
    Send("abc");
    char buf[8] = {};
    // The three bytes are used up by the failed read: the next one returns "vwxyz" and not
    // "abcvw".
    EXPECT_EQ(tk_comm_read(port_, buf, 5), -1);  // three of five: the total time-out ends it
    Send("vwxyz");
    ASSERT_EQ(tk_comm_read(port_, buf, 5), 0);
    EXPECT_EQ(std::string(buf, 5), "vwxyz");

    // A gap longer than the interval between bytes ends a read too.
    TK_COMMTIMEOUTS gap{30, 0, 0, 0, 0};
    ASSERT_EQ(tk_comm_set_state(port_, 0, nullptr, &gap), 0);
    Send("12");
    EXPECT_EQ(tk_comm_read(port_, buf, 3), -1);

    // All ones without totals: what is there, without waiting.
    TK_COMMTIMEOUTS now{0xFFFFFFFFu, 0, 0, 0, 0};
    ASSERT_EQ(tk_comm_set_state(port_, 0, nullptr, &now), 0);
    // Fails because nothing waits, which also shows that the read before it used up "12".
    EXPECT_EQ(tk_comm_read(port_, buf, 1), -1);
    Send("pq");
    // Needed because the next read does not wait: bytes still on their way would make it fail.
    ASSERT_TRUE(Pending(2));
    ASSERT_EQ(tk_comm_read(port_, buf, 2), 0);
    EXPECT_EQ(std::string(buf, 2), "pq");

    TK_COMMTIMEOUTS back{};
    ASSERT_EQ(tk_comm_get_state(port_, nullptr, nullptr, &back), 0);
    EXPECT_EQ(back.readInterval, 0xFFFFFFFFu);
}

// Code 0 purges output and 1 purges input; other codes are refused.
TEST_F(Serial, PurgeOutputOrInputOnly) {
    EXPECT_EQ(tk_comm_purge(port_, 2), -1);
    EXPECT_EQ(tk_comm_purge(port_, -1), -1);
    EXPECT_EQ(tk_comm_purge(port_, 0), 0);
    Send("stale");
    // Without this wait "stale" could arrive after the purge and be read in front of "new".
    ASSERT_TRUE(Pending(5));
    EXPECT_EQ(tk_comm_purge(port_, 1), 0);
    EXPECT_TRUE(Pending(0));
    Send("new");
    char buf[3];
    ASSERT_EQ(tk_comm_read(port_, buf, 3), 0);
    EXPECT_EQ(std::string(buf, 3), "new");
}

TEST_F(Serial, StateThroughTheDeviceControlBlock) {
    // A pseudo-terminal keeps eight data bits and no parity; speed and stop bits it takes.
    TK_DCB dcb{};
    ASSERT_EQ(tk_comm_build_dcb(&dcb, device_.c_str(), 19200, 'N', 8, 2), 0);
    ASSERT_EQ(tk_comm_set_state(port_, 0, &dcb, nullptr), 0);
    TK_DCB read{};
    int32_t option = 0;
    ASSERT_EQ(tk_comm_get_state(port_, &option, &read, nullptr), 0);
    EXPECT_EQ(read.length, 28u);
    EXPECT_EQ(read.baudRate, 19200u);
    EXPECT_EQ(read.byteSize, 8);
    EXPECT_EQ(read.parity, 0);
    // This is a code, not a count: 0 stands for one stop bit, 1 for one and a half, 2 for two.
    EXPECT_EQ(read.stopBits, 2);
    EXPECT_EQ(tk_comm_set_state(port_, 0, nullptr, nullptr), 0);

    TK_COMM_STATUS status{};
    // Filled with nines so that the zeros found later must have been written by the call.
    uint32_t values[3] = {9, 9, 9};
    EXPECT_EQ(tk_comm_status(port_, &status, values), 0);
    EXPECT_EQ(status.lastError, 0u);
    EXPECT_EQ(values[0] + values[1] + values[2], 0u);
    TK_DCB bad = dcb;
    // Nine data bits are out of range. The call is refused, the status then holds error 6, and the
    // port keeps its working state.
    bad.byteSize = 9;
    EXPECT_EQ(tk_comm_set_state(port_, 0, &bad, nullptr), -1);
    EXPECT_EQ(tk_comm_status(port_, &status, nullptr), 0);
    EXPECT_EQ(status.lastError, 6u);
    // The port still works.
    Send("ok");
    char buf[2];
    EXPECT_EQ(tk_comm_read(port_, buf, 2), 0);
}

TEST(SerialSettings, TheDcbText) {
    char text[tk::kCommSettingsSize];
    ASSERT_TRUE(tk::CommSettingsText(text, "COM1", 9600, 'N', 8, 1));
    EXPECT_STREQ(text, "COM1: BAUD=9600 PARITY=N DATA=8 STOP=1");
    // Forty characters of device name leave no room in the fixed buffer, so the result is false
    // instead of a cut text.
    EXPECT_FALSE(tk::CommSettingsText(text, std::string(40, 'x').c_str(), 9600, 'N', 8, 1));

    // The two codes count only where result is 0; the loop leaves a failing row before it compares
    // them.
    struct Row {
        int32_t baud;
        char parity;
        int32_t data, stop;
        int32_t result;
        uint8_t parityCode, stopCode;
    } rows[] = {
        {9600, 'N', 8, 1, 0, 0, 0},   {19200, 'E', 7, 2, 0, 2, 2}, {300, 'o', 5, 1, 0, 1, 0},
        {110, 'M', 6, 1, 0, 3, 0},    {1200, 'S', 8, 1, 0, 4, 0},  {9600, 'X', 8, 1, -1, 0, 0},
        {9600, 'N', 9, 1, -1, 0, 0},  {9600, 'N', 8, 3, -1, 0, 0}, {0, 'N', 8, 1, -1, 0, 0},
        {-5, 'N', 8, 1, -1, 0, 0},
    };
    for (const Row& r : rows) {
        TK_DCB dcb{};
        // Set beforehand to show that building fills in its own fields only and does not clear the
        // block.
        dcb.xonChar = 17;
        int32_t got = tk_comm_build_dcb(&dcb, "COM1", r.baud, r.parity, r.data, r.stop);
        EXPECT_EQ(got, r.result) << r.baud << r.parity << r.data << r.stop;
        EXPECT_EQ(dcb.xonChar, 17);  // other fields are left
        if (got != 0) {
            EXPECT_EQ(dcb.length, 0u);  // untouched on failure
            continue;
        }
        EXPECT_EQ(dcb.length, 28u);
        EXPECT_EQ(dcb.baudRate, static_cast<uint32_t>(r.baud));
        EXPECT_EQ(dcb.byteSize, r.data);
        EXPECT_EQ(dcb.parity, r.parityCode);
        EXPECT_EQ(dcb.stopBits, r.stopCode);
        EXPECT_EQ(dcb.bits & 1u, 1u);
    }
    TK_DCB dcb{};
    // Keywords and letters may be in lower case. An unknown keyword or a device without any
    // setting is refused below.
    EXPECT_TRUE(tk::ParseCommSettings("com2: baud=1200 parity=o data=5 stop=1.5", dcb));
    EXPECT_EQ(dcb.stopBits, 1);
    EXPECT_FALSE(tk::ParseCommSettings("COM2: BAUD=1200 SPEED=9", dcb));
    EXPECT_FALSE(tk::ParseCommSettings("COM2:", dcb));
    EXPECT_EQ(sizeof(TK_DCB), 28u);
}

// Port n maps to device n - 1, so COM10 gives ttyS9. COM0 has no device before it and, like other
// names that do not fit, is returned unchanged.
TEST(SerialSettings, DeviceNames) {
    EXPECT_EQ(tk::CommDevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(tk::CommDevicePath("com10:"), "/dev/ttyS9");
    EXPECT_EQ(tk::CommDevicePath("COM0"), "COM0");
    EXPECT_EQ(tk::CommDevicePath("COMX"), "COMX");
    EXPECT_EQ(tk::CommDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST_F(Serial, OpenIsExclusiveAndEscapesAct) {
    TK_COMM second = nullptr;
    // Refused because the fixture already holds the device; the output handle stays null.
    EXPECT_EQ(tk_comm_open(&second, device_.c_str(), 0, 0), -1);
    EXPECT_EQ(second, nullptr);
    TK_COMM missing = nullptr;
    EXPECT_EQ(tk_comm_open(&missing, "/dev/no-such-port", 0, 0), -1);

    for (int32_t code : {1, 2, 8, 9}) EXPECT_EQ(tk_comm_escape(port_, code), 0) << code;
    for (int32_t code : {0, 7, 10, -1}) EXPECT_EQ(tk_comm_escape(port_, code), -1) << code;
    EXPECT_EQ(tk_comm_close(port_), 0);
    // Keeps TearDown from closing the port a second time.
    port_ = nullptr;
    EXPECT_EQ(tk_comm_sleep(0, 0), 0);
    EXPECT_EQ(tk_comm_ready(0), 1);
}

TEST(SerialSettings, ExportedByOrdinal) {
    EXPECT_EQ(tk_ordinal(300), reinterpret_cast<void*>(&tk_comm_close));
    EXPECT_EQ(tk_ordinal(304), reinterpret_cast<void*>(&tk_comm_open));
    EXPECT_EQ(tk_ordinal(307), reinterpret_cast<void*>(&tk_comm_read));
    EXPECT_EQ(tk_ordinal(306), reinterpret_cast<void*>(&tk_comm_write));
    EXPECT_EQ(tk_ordinal(311), reinterpret_cast<void*>(&tk_comm_purge));
    EXPECT_EQ(tk_ordinal(312), reinterpret_cast<void*>(&tk_comm_build_dcb));
    EXPECT_EQ(tk_ordinal(301), reinterpret_cast<void*>(&tk_comm_idle));
}

}  // namespace
