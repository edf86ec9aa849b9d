#pragma once
// The markup of title and about texts, without Qt: plain text (UTF-8), line
// feeds, and codes introduced by the byte 0xFF.
#include <cstdint>
#include <string>
#include <vector>

namespace al {

// Black, or white on a black window.
constexpr uint32_t kWindowText = 0xFF000000u;

struct MarkupRun {
    enum Kind { Text, Break, SetIndent, GoIndent, Picture, PictureRight } kind = Text;
    std::string text;
    int points = 11;       // 8, 11, 14, 16 or 12
    bool bold = false;
    uint32_t colour = kWindowText;  // or 0x00RRGGBB
    int raise = 0;         // half line heights
    int picture = 0;       // 117 or 118
};

struct MarkupContext {
    bool titleWindow = false;
    std::string libraries;             // for 0xFF 'P'
    std::vector<std::string> inserts;  // for 0xFF 'Q', taken in order (empty ones skipped)
    size_t nextInsert = 0;
};

// The runs of one text; font and colour carry over from run to run.
std::vector<MarkupRun> ParseMarkup(const std::string& bytes, MarkupContext& context);

}  // namespace al
