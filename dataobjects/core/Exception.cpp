/*
 * Carries an internal failure outward with a trail of location numbers, an optional text and an
 * optional fault code. The constructor starts the trail, PushLocation extends it, and
 * DescribeInternalFailure joins the trail, the name of a nonzero code and the text into one line.
 */
#include "dataobjects/core/Exception.h"

#include <cstdio>
#include <cstring>

namespace tessor {

ZQ_EXCEPTION::ZQ_EXCEPTION(int location) : depth(1) { trail[0] = location; }

ZQ_EXCEPTION::ZQ_EXCEPTION(int location, const char* message) : ZQ_EXCEPTION(location) {
    if (message) {
        // strncpy writes no terminator when the message fills the room, so the last byte is set
        // separately.
        std::strncpy(text, message, kTextSize - 1);
        text[kTextSize - 1] = '\0';
    }
}

void ZQ_EXCEPTION::PushLocation(int location) {
    if (depth >= 0 && depth < kMaxDepth) trail[depth++] = location;
}

int ZQ_EXCEPTION::FormatTrail(char* buffer, int length) const {
    if (!buffer || length <= 0) return 0;
    buffer[0] = '\0';
    if (depth < 0 || depth > kMaxDepth) return 0;
    int used = 0;
    for (int i = 0; i < depth && used < length - 1; ++i) {
        const int n = std::snprintf(buffer + used, static_cast<size_t>(length - used), i == 0 ? "%d" : ".%d", trail[i]);
        if (n < 0) break;
        used += n;
    }
    // snprintf returns the length it needed, not what it wrote, so used can pass the end: with
    // length 8 the trail 100, 2, 31 gives "100.2.3" while used reaches 8 and is set back to 7.
    if (used > length - 1) used = length - 1;
    buffer[length - 1] = '\0';
    return used;
}

namespace {

struct CodeText {
    std::uint32_t code;
    const char* name;
};

constexpr CodeText kCodeNames[] = {
    {0, "Software Exception"},
    {0x80000001, "Guard Page"},
    {0x80000002, "Datatype Misalignment"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single Step"},
    {0xC0000005, "Access Violation"},
    {0xC0000006, "Paging Error"},
    {0xC0000008, "Invalid Handle"},
    {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"},
    {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Float Divide By Zero"},
    {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"},
    {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},
    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Int Divide By Zero"},
    {0xC0000095, "Int Overflow"},
    {0xC0000096, "Op Not Allowed"},
    {0xC00000FD, "Stack Overflow"},
};

}  // namespace

void ZQ_EXCEPTION::CodeName(char* buffer, int length) const {
    if (!buffer || length <= 0) return;
    const char* name = "Unknown Exception";
    for (const CodeText& c : kCodeNames)
        if (c.code == code) name = c.name;
    std::snprintf(buffer, static_cast<size_t>(length), "%s", name);
}

std::string DescribeInternalFailure(const ZQ_EXCEPTION& e) {
    // Twelve characters a number are enough: a 32-bit integer takes at most 11 with its sign, plus
    // a dot, and the dot the first number lacks leaves room for the terminator.
    char trail[ZQ_EXCEPTION::kMaxDepth * 12] = {};
    e.FormatTrail(trail, sizeof trail);
    std::string text = std::string("Internal failure at ") + trail;
    if (e.code != 0) {
        char name[128] = {};
        e.CodeName(name, sizeof name);
        text += std::string(" (") + name + ")";
    }
    if (e.text[0]) text += std::string(": ") + e.text;
    return text;
}

}  // namespace tessor
