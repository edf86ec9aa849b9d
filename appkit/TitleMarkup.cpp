/*
 * Turns one marked-up byte string into runs that each carry the style in force where they begin.
 * ParseMarkup walks the bytes once, gathers plain text, and closes the pending run when a style
 * code, line feed or other mark arrives. Text supplied by the context joins the pending run. The
 * context's insert counter moves on between calls, so texts sharing a context must be parsed in
 * order.
 */
#include "appkit/TitleMarkup.h"

namespace al {

namespace {
constexpr int kPoints[] = {8, 11, 14, 16, 12};
constexpr uint32_t kColours[] = {kWindowText, 0xFF0000, 0x003300, 0x0000FF, 0x990099, 0x009999, 0x336699};
}  // namespace

std::vector<MarkupRun> ParseMarkup(const std::string& bytes, MarkupContext& ctx) {
    std::vector<MarkupRun> runs;
    MarkupRun style;  // the current font and colour
    std::string text;
    auto flush = [&]() {
        if (text.empty()) return;
        MarkupRun r = style;
        r.kind = MarkupRun::Text;
        r.text = std::move(text);
        text.clear();
        runs.push_back(std::move(r));
    };
    auto mark = [&](MarkupRun::Kind kind, int picture = 0) {
        flush();
        MarkupRun r = style;
        r.kind = kind;
        r.picture = picture;
        runs.push_back(std::move(r));
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Unsigned, because a signed char would turn 0xFF into -1 and the test below 32 would drop
        // it.
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 10) {
            mark(MarkupRun::Break);
            continue;
        }
        if (c < 32) continue;
        if (c != 0xFF) {
            text.push_back(static_cast<char>(c));
            continue;
        }
        // A lone 0xFF at the end is ignored; the text before it still leaves through the last
        // flush.
        if (++i >= bytes.size()) break;
        auto code = static_cast<unsigned char>(bytes[i]);
        if (code <= 0x04) {
            flush();
            style.points = kPoints[code];
        } else if (code == 0x10 || code == 0x11) {
            flush();
            style.bold = code == 0x11;
        } else if (code >= 0x20 && code <= 0x24) {
            flush();
            style.raise = code - 0x20;
        } else if (code >= 0x30 && code <= 0x36) {
            flush();
            style.colour = kColours[code - 0x30];
        } else if (code == 0x40) {
            mark(MarkupRun::SetIndent);
        } else if (code == 0x41) {
            mark(MarkupRun::GoIndent);
        } else if (code == 0x42) {
            // Outside the title window the passage is kept, and its closing 0xFF 'C' matches no
            // branch and vanishes.
            if (!ctx.titleWindow) continue;
            // Skip to the next 0xFF 'C'.
            size_t at = bytes.find("\xFF" "C", i + 1);
            // Stops on the 'C', which the loop's ++i then passes; without a closing code the rest
            // is skipped.
            i = at == std::string::npos ? bytes.size() : at + 1;
        } else if (code == 'P') {
            text += ctx.libraries;
        } else if (code == 'Q') {
            while (ctx.nextInsert < ctx.inserts.size() && ctx.inserts[ctx.nextInsert].empty()) ++ctx.nextInsert;
            if (ctx.nextInsert < ctx.inserts.size()) text += ctx.inserts[ctx.nextInsert++];
        } else if (code == 'R') {
            text += "\u2122";
        } else if (code == 'S') {
            text += "\u00AE";
        } else if (code == 'T') {
            text += "\u00A9";
        } else if (code == 'U' || code == 'V') {
            mark(MarkupRun::Picture, code == 'U' ? 117 : 118);
        } else if (code == 'W') {
            mark(MarkupRun::PictureRight, 118);
        }
    }
    flush();
    return runs;
}

}  // namespace al
