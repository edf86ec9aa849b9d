#pragma once
// The one exception the calculation and interval engines throw for an internal
// failure: each function it passes on the way out adds its location number, so
// the catch at the top knows the path it took.
#include <cstdint>
#include <string>

namespace tessor {

struct ZQ_EXCEPTION {
    static constexpr int kMaxDepth = 64;
    static constexpr int kTextSize = 256;

    std::int32_t trail[kMaxDepth] = {};  // innermost first
    std::int32_t depth = 0;
    char text[kTextSize] = {};
    // A signal or fault code when one was turned into this exception, else 0.
    std::uint32_t code = 0;

    ZQ_EXCEPTION() = default;
    explicit ZQ_EXCEPTION(int location);
    // The text is cut at 255 characters; null gives an empty text.
    ZQ_EXCEPTION(int location, const char* message);

    // A full trail keeps what it has.
    void PushLocation(int location);
    void SetCode(int value) { code = static_cast<std::uint32_t>(value); }
    // "100.2.31" into the buffer, cut to length - 1 characters; the characters
    // written. Null buffer or a damaged depth: 0.
    int FormatTrail(char* buffer, int length) const;
    // The readable name of the code, cut to length - 1 characters.
    void CodeName(char* buffer, int length) const;
};

// What a client's log is told when an internal failure reaches the object it
// called: "Internal failure at 10004.10063 (<code name>)".
std::string DescribeInternalFailure(const ZQ_EXCEPTION& e);

}  // namespace tessor
