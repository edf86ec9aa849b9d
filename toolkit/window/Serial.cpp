// The serial port: open with queue sizes, settings from a device control block
// (DCB) or its settings text, whole-buffer reads and writes under the port's
// time-outs, purge and escape functions. Over QtSerialPort; the escape codes Qt
// has no call for go to the native descriptor. Answers 0 for success, -1 else.
#include <termios.h>
#include <unistd.h>

#include <QtSerialPort/QSerialPort>
#include <QElapsedTimer>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "toolkit/runtime/Internal.h"
#include "toolkit/window/Serial.h"

// The state behind a TK_COMM handle: tk_comm_open allocates it and tk_comm_close deletes it. The
// time-outs are kept here and not in the port, since the read and write loops apply them
// themselves. lastError is set when getting or setting the state fails, and later successes do not
// reset it.
struct TK_COMM_PORT {
    void* window = nullptr;  // none is ever made
    std::unique_ptr<QSerialPort> port;
    TK_COMMTIMEOUTS timeouts{};
    uint32_t lastError = 0;
    uint32_t status[3] = {0, 0, 0};
};

namespace {

constexpr uint32_t kStateError = 6;
constexpr uint32_t kMaxWait = 0xFFFFFFFFu;
// The RTS mode is a two-bit field at bits 12 and 13, so it has to be masked with kRtsMask and
// compared; testing the handshake bit alone would also match the value 3.
constexpr uint32_t kBinary = 1u << 0, kParityCheck = 1u << 1, kCtsFlow = 1u << 2, kOutX = 1u << 8,
                   kInX = 1u << 9, kRtsHandshake = 2u << 12, kRtsMask = 3u << 12;

}  // namespace

namespace tk {

std::string CommDevicePath(const char* name) {
    if ((name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm')) {
        const char* p = name + 3;
        char* end = nullptr;
        long n = strtol(p, &end, 10);
        // strtol skips blanks and takes a sign, hence the digit test on the first character.
        // "COM3" and "com3:" give /dev/ttyS2, while "COM0", "COM257" and "COM3x" fall through and
        // are used as paths unchanged.
        if (end != p && isdigit(static_cast<unsigned char>(*p)) && (*end == 0 || (*end == ':' && end[1] == 0)) &&
            n >= 1 && n <= 256)
            return "/dev/ttyS" + std::to_string(n - 1);
    }
    return name;
}

}  // namespace tk

namespace {

// Ranges are checked before the port is touched, because parity and stopBits index the tables
// above. The setters then run in turn and stop at the first refusal, which leaves the earlier ones
// in force.
bool ApplyDcb(QSerialPort& port, const TK_DCB& dcb) {
    static const QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                  QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                  QSerialPort::SpaceParity};
    static const QSerialPort::StopBits kStop[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                  QSerialPort::TwoStop};
    if (dcb.baudRate == 0 || dcb.baudRate > INT32_MAX || dcb.byteSize < 5 || dcb.byteSize > 8 || dcb.parity > 4 ||
        dcb.stopBits > 2)
        return false;
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    // Hardware control wins when both kinds are asked for; Qt takes a single mode, so XON/XOFF in
    // just one direction becomes software control for both.
    if ((dcb.bits & kCtsFlow) || (dcb.bits & kRtsMask) == kRtsHandshake) flow = QSerialPort::HardwareControl;
    else if (dcb.bits & (kOutX | kInX)) flow = QSerialPort::SoftwareControl;
    return port.setBaudRate(static_cast<qint32>(dcb.baudRate)) &&
           port.setDataBits(static_cast<QSerialPort::DataBits>(dcb.byteSize)) &&
           port.setParity(kParity[dcb.parity]) && port.setStopBits(kStop[dcb.stopBits]) &&
           port.setFlowControl(flow);
}

// Fills dcb from the port's present settings. The speed and data bits are checked before the first
// write, so a failure leaves dcb as it was.
bool ReadDcb(QSerialPort& port, TK_DCB& dcb) {
    qint32 baud = port.baudRate();
    int data = port.dataBits();
    if (baud <= 0 || data < 5 || data > 8) return false;
    dcb.baudRate = static_cast<uint32_t>(baud);
    dcb.byteSize = static_cast<uint8_t>(data);
    switch (port.parity()) {
    case QSerialPort::OddParity: dcb.parity = 1; break;
    case QSerialPort::EvenParity: dcb.parity = 2; break;
    case QSerialPort::MarkParity: dcb.parity = 3; break;
    case QSerialPort::SpaceParity: dcb.parity = 4; break;
    default: dcb.parity = 0;
    }
    dcb.stopBits = port.stopBits() == QSerialPort::TwoStop ? 2 : port.stopBits() == QSerialPort::OneAndHalfStop ? 1 : 0;
    // Only the flags derived from the port are cleared and set again; the caller's other bits
    // survive. Hardware control sets both the CTS and the RTS flag, which ApplyDcb turns back into
    // the same mode.
    dcb.bits = (dcb.bits & ~(kParityCheck | kCtsFlow | kOutX | kInX | kRtsMask)) | kBinary;
    if (dcb.parity != 0) dcb.bits |= kParityCheck;
    if (port.flowControl() == QSerialPort::HardwareControl) dcb.bits |= kCtsFlow | kRtsHandshake;
    else if (port.flowControl() == QSerialPort::SoftwareControl) dcb.bits |= kOutX | kInX;
    return true;
}

// Milliseconds still to wait before the deadline, or -1 for none.
int Remaining(const QElapsedTimer& clock, int64_t total) {
    // Qt's wait calls read -1 as no limit, so an expired deadline must give 0 and not a negative
    // number. Longer waits are cut to what an int holds.
    if (total < 0) return -1;
    int64_t left = total - clock.elapsed();
    return left > 0 ? static_cast<int>(std::min<int64_t>(left, INT32_MAX)) : 0;
}

}  // namespace

namespace tk {

bool CommSettingsText(char* out, const char* device, int32_t baud, char parity, int32_t dataBits, int32_t stopBits) {
    // The count leaves out the terminator, so 59 characters is the longest text that fits. "COM1:
    // BAUD=9600 PARITY=N DATA=8 STOP=1" takes 38.
    int32_t n = tk_snprintf(out, kCommSettingsSize, "%s: BAUD=%d PARITY=%c DATA=%d STOP=%d", device, baud, parity,
                            dataBits, stopBits);
    return n >= 0 && n < kCommSettingsSize;  // a cut text is not terminated
}

bool ParseCommSettings(const char* text, TK_DCB& dcb) {
    std::string s = text;
    // The device part ends at the last colon before the first '=', so a device name may hold
    // colons itself. In "COM1: BAUD=9600" the '=' is at 10 and the colon at 4, so the settings are
    // read from 5.
    size_t eq = s.find('=');
    size_t colon = s.rfind(':', eq);
    size_t pos = colon == std::string::npos ? 0 : colon + 1;
    // Items are parsed into a copy that replaces dcb only at the end, so a bad item late in the
    // text undoes the earlier ones. If a key is repeated, the last one counts.
    TK_DCB out = dcb;
    bool any = false;
    while (pos < s.size()) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
        if (pos >= s.size()) break;
        size_t end = s.find_first_of(" \t", pos);
        if (end == std::string::npos) end = s.size();
        std::string item = s.substr(pos, end - pos);
        pos = end;
        size_t e = item.find('=');
        // Refuses an item without '=', without a key or without a value. Items are split at blanks
        // first, so "BAUD= 9600" fails as well.
        if (e == std::string::npos || e == 0 || e + 1 == item.size()) return false;
        std::string key = item.substr(0, e), value = item.substr(e + 1);
        for (char& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        char* stop = nullptr;
        if (key == "BAUD") {
            unsigned long v = strtoul(value.c_str(), &stop, 10);
            // strtoul would accept "-1" and wrap it, hence the test for a leading digit. A number
            // too large for it comes back as its maximum, which the INT32_MAX limit refuses.
            if (*stop || v == 0 || v > INT32_MAX || !isdigit(static_cast<unsigned char>(value[0]))) return false;
            out.baudRate = static_cast<uint32_t>(v);
        } else if (key == "PARITY") {
            const char* p = value.size() == 1 ? strchr("NOEMS", toupper(static_cast<unsigned char>(value[0]))) : nullptr;
            if (!p || !*p) return false;
            out.parity = static_cast<uint8_t>(p - "NOEMS");
            out.bits = out.parity ? (out.bits | kParityCheck) : (out.bits & ~kParityCheck);
        } else if (key == "DATA") {
            if (value.size() != 1 || value[0] < '5' || value[0] > '8') return false;
            out.byteSize = static_cast<uint8_t>(value[0] - '0');
        } else if (key == "STOP") {
            // The stored codes are positions in ApplyDcb's table and not the number of bits: "1"
            // is 0, "1.5" is 1 and "2" is 2.
            if (value == "1") out.stopBits = 0;
            else if (value == "1.5") out.stopBits = 1;
            else if (value == "2") out.stopBits = 2;
            else return false;
        } else {
            return false;
        }
        any = true;
    }
    // A blank text or a bare "COM1:" names no setting and is refused.
    if (!any) return false;
    out.length = sizeof(TK_DCB);
    out.bits |= kBinary;
    dcb = out;
    return true;
}

}  // namespace tk

// The caller's handle is written only once the port is open; on failure it is left alone and the
// new state is freed. Time-outs start at zero, which lets reads and writes wait without limit
// until tk_comm_set_state changes them.
int32_t tk_comm_open(TK_COMM* handle, const char* device, int32_t inQueue, int32_t outQueue) {
    if (!handle || !device || !*device || inQueue < 0 || outQueue < 0) return -1;
    auto c = std::make_unique<TK_COMM_PORT>();
    c->port = std::make_unique<QSerialPort>();
    c->port->setPortName(QString::fromLocal8Bit(tk::CommDevicePath(device).c_str()));
    // The queue sizes are advice only, as for the system's own ports.
    if (!c->port->open(QIODevice::ReadWrite)) return -1;
    *handle = c.release();
    return 0;
}

// The handle is deleted whatever the answer, so it must not be used again even after -1.
int32_t tk_comm_close(TK_COMM handle) {
    if (!handle) return -1;
    bool ok = handle->port && handle->port->isOpen();
    if (ok) {
        handle->port->close();
        ok = handle->port->error() == QSerialPort::NoError;
    }
    delete handle;
    return ok ? 0 : -1;
}

// parity is the character code of the letter, such as 'N' or 'E', and not the number stored in the
// DCB. The values go through the settings text, so the parser's limits apply; fields the text does
// not name keep what the caller put there.
int32_t tk_comm_build_dcb(TK_DCB* dcb, const char* device, int32_t baud, int32_t parity, int32_t dataBits,
                          int32_t stopBits) {
    if (!dcb || !device) return -1;
    char text[tk::kCommSettingsSize];
    if (!tk::CommSettingsText(text, device, baud, static_cast<char>(parity), dataBits, stopBits)) return -1;
    return tk::ParseCommSettings(text, *dcb) ? 0 : -1;
}

int32_t tk_comm_get_state(TK_COMM handle, int32_t* option, TK_DCB* dcb, TK_COMMTIMEOUTS* timeouts) {
    if (!handle) return -1;
    if (dcb) {
        // The length is filled in only when the caller passes an option of 0; with a null or other
        // option it stays as given.
        if (option && *option == 0) dcb->length = sizeof(TK_DCB);
        if (!ReadDcb(*handle->port, *dcb)) {
            handle->lastError = kStateError;
            return -1;
        }
    }
    if (timeouts) *timeouts = handle->timeouts;
    return 0;
}

// The DCB goes first, and if it is refused the new time-outs are not stored. Accepted time-outs
// are not handed to Qt; the next read or write picks them up.
int32_t tk_comm_set_state(TK_COMM handle, int32_t, const TK_DCB* dcb, const TK_COMMTIMEOUTS* timeouts) {
    if (!handle) return -1;
    if (dcb && !ApplyDcb(*handle->port, *dcb)) {
        // tk_comm_close judges by the port's last error, so a refused setting must not stay
        // recorded there.
        handle->port->clearError();
        handle->lastError = kStateError;
        return -1;
    }
    if (timeouts) handle->timeouts = *timeouts;
    return 0;
}

int32_t tk_comm_read(TK_COMM handle, void* buffer, int32_t length) {
    if (!handle || !buffer || length < 0) return -1;
    QSerialPort& port = *handle->port;
    const TK_COMMTIMEOUTS& t = handle->timeouts;
    // The time-outs as the system's ports read them: a total for the whole call
    // (multiplier per byte plus constant), a longest gap between two bytes, and
    // "return what is there" for an interval of all ones without totals.
    bool immediate = t.readInterval == kMaxWait && t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
    int64_t total = -1;
    if (t.readTotalMultiplier || t.readTotalConstant)
        total = static_cast<int64_t>(t.readTotalMultiplier) * length + t.readTotalConstant;
    QElapsedTimer clock;
    clock.start();
    char* out = static_cast<char*>(buffer);
    int32_t got = 0;
    while (got < length) {
        // Bytes already buffered are taken before the clock is looked at, so a deadline that has
        // passed does not lose them; waiting starts only when the buffer is empty.
        if (port.bytesAvailable() > 0) {
            qint64 n = port.read(out + got, length - got);
            if (n < 0) break;
            got += static_cast<int32_t>(n);
            continue;
        }
        if (immediate) {
            if (!port.waitForReadyRead(0)) break;  // takes in what the device holds
            continue;
        }
        int wait = Remaining(clock, total);
        // The gap counts only after the first byte, so a silent line is bounded by the total
        // alone. With 80 ms left and an interval of 20 the wait is 20; with 10 ms left it is 10.
        if (got > 0 && t.readInterval && t.readInterval != kMaxWait) {
            int gap = static_cast<int>(std::min<uint32_t>(t.readInterval, INT32_MAX));
            wait = wait < 0 ? gap : std::min(wait, gap);
        }
        if (wait == 0 || !port.waitForReadyRead(wait)) break;
    }
    // A short read answers -1, yet the bytes that did arrive are in the buffer and gone from the
    // port; their number is not reported.
    return got == length ? 0 : -1;
}

int32_t tk_comm_write(TK_COMM handle, const void* data, int32_t length) {
    if (!handle || !data || length < 0) return -1;
    QSerialPort& port = *handle->port;
    const TK_COMMTIMEOUTS& t = handle->timeouts;
    int64_t total = -1;
    if (t.writeTotalMultiplier || t.writeTotalConstant)
        total = static_cast<int64_t>(t.writeTotalMultiplier) * length + t.writeTotalConstant;
    // Qt only queues the data here; the loop below pushes it out.
    if (port.write(static_cast<const char*>(data), length) != length) return -1;
    QElapsedTimer clock;
    clock.start();
    // Written through: the call ends when every byte has gone to the device.
    while (port.bytesToWrite() > 0) {
        int wait = Remaining(clock, total);
        // Bytes unsent at the deadline stay queued in the port and may still go out later;
        // tk_comm_purge with 0 discards them.
        if (wait == 0 || !port.waitForBytesWritten(wait)) break;
    }
    return port.bytesToWrite() == 0 ? 0 : -1;
}

int32_t tk_comm_purge(TK_COMM handle, int32_t which) {
    if (!handle || (which != 0 && which != 1)) return -1;
    return handle->port->clear(which == 0 ? QSerialPort::Output : QSerialPort::Input) ? 0 : -1;
}

// Codes 3 and 4 answer -1 while hardware flow control is on, because Qt then keeps the RTS line to
// itself.
int32_t tk_comm_escape(TK_COMM handle, int32_t code) {
    if (!handle) return -1;
    QSerialPort& port = *handle->port;
    bool ok;
    switch (code) {
    case 1: ok = tcflow(static_cast<int>(port.handle()), TCOOFF) == 0; break;  // as if XOFF came
    case 2: ok = tcflow(static_cast<int>(port.handle()), TCOON) == 0; break;   // as if XON came
    case 3: ok = port.setRequestToSend(true); break;
    case 4: ok = port.setRequestToSend(false); break;
    case 5: ok = port.setDataTerminalReady(true); break;
    case 6: ok = port.setDataTerminalReady(false); break;
    case 8: ok = port.setBreakEnabled(true); break;
    case 9: ok = port.setBreakEnabled(false); break;
    default: return -1;  // resetting the device (7) is not offered here
    }
    if (!ok) port.clearError();
    return ok ? 0 : -1;
}

// A null handle also answers 0 and leaves both outputs untouched. values needs room for three
// 32-bit numbers, and reading lastError does not clear it.
int32_t tk_comm_status(TK_COMM handle, TK_COMM_STATUS* status, uint32_t* values) {
    if (!handle) return 0;
    if (status) status->lastError = handle->lastError;
    if (values) memcpy(values, handle->status, sizeof handle->status);
    return 0;
}

int32_t tk_comm_sleep(int32_t, int32_t milliseconds) {
    if (milliseconds > 0) usleep(static_cast<useconds_t>(milliseconds) * 1000u);
    return 0;
}

int32_t tk_comm_ready(int32_t) { return 1; }

void tk_comm_idle(int32_t) {}

namespace {

// The serial port's ordinals, answered through the runtime's tk_ordinal.
void* serialOrdinal(int32_t ordinal) {
    // The position is the ordinal less 300, so 304 is tk_comm_open; reordering the entries would
    // give callers a function with another signature.
    static void* const kFunctions[] = {
        reinterpret_cast<void*>(&tk_comm_close),     reinterpret_cast<void*>(&tk_comm_idle),
        reinterpret_cast<void*>(&tk_comm_get_state), reinterpret_cast<void*>(&tk_comm_ready),
        reinterpret_cast<void*>(&tk_comm_open),      reinterpret_cast<void*>(&tk_comm_set_state),
        reinterpret_cast<void*>(&tk_comm_write),     reinterpret_cast<void*>(&tk_comm_read),
        reinterpret_cast<void*>(&tk_comm_status),    reinterpret_cast<void*>(&tk_comm_sleep),
        reinterpret_cast<void*>(&tk_comm_escape),    reinterpret_cast<void*>(&tk_comm_purge),
        reinterpret_cast<void*>(&tk_comm_build_dcb)};
    // The upper bound must follow the table: 13 entries cover 300 to 312, and other ordinals get
    // null.
    return ordinal >= 300 && ordinal <= 312 ? kFunctions[ordinal - 300] : nullptr;
}

// The comma expression makes the registration run during static initialisation, before any port
// call is needed; the constant itself carries no information.
const bool kSerialOrdinalsRegistered = (tk::AddWindowOrdinals(&serialOrdinal), true);

}  // namespace
