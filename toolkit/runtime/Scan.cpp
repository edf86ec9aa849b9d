// The toolkit's scanf engine over a text buffer or a descriptor.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/Prompts.h"
#include "toolkit/runtime/Internal.h"

namespace {

// The end marker is also a possible byte value, so a byte 255 in the input ends the scan just as
// the real end does.
constexpr int kEnd = 255;
// Bit 1 marks blanks and bit 2 the members of the current %[ set. Both share the table, so each
// must be changed without touching the other.
unsigned char g_class[256];

void InitClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    // Tab, newline and space count as blanks; a carriage return does not.
    g_class[9] = g_class[10] = g_class[32] = 1;
}

// Reads from the descriptor when flag bit 4 is set, otherwise from the text buffer. Once the end
// is seen, each further Get returns kEnd without touching the source.
struct In {
    TK_STREAM* s;
    bool ended = false;
    int Get() {
        if (ended) return kEnd;
        if (s->flag & 4) {
            unsigned char c;
            // Single-byte reads keep the descriptor's position right behind the consumed input,
            // which Unget and the next scan rely on.
            if (read(s->fd, &c, 1) != 1) {
                ended = true;
                return kEnd;
            }
            if (c == '\n') {
                unsigned char cr;
                if (read(s->fd, &cr, 1) != 1) {
                    // nothing after it
                }
            }
            if (c == kEnd) ended = true;
            return c;
        }
        // Text ends at its count or at a zero byte, whichever comes first.
        if (s->cnt <= 0 || *s->ptr == 0) {
            ended = true;
            return kEnd;
        }
        unsigned char c = static_cast<unsigned char>(*s->ptr++);
        --s->cnt;
        if (c == kEnd) ended = true;
        return c;
    }
    void Unget(int c) {
        if (c == kEnd) return;
        if (s->flag & 4) {
            // Get drops the byte that follows a newline, so putting a newline back has to step
            // over both.
            int back = c == '\n' ? 2 : 1;
            // Needs a seekable descriptor; on a pipe lseek fails and the box appears.
            if (lseek(s->fd, -back, SEEK_CUR) < 0)
                ui::prompts().MsgBox("_lseek() failed in tk_ungetc().", ui::mb::OKOnly, "Error!");
            return;
        }
        if (s->ptr > s->base) {
            --s->ptr;
            ++s->cnt;
        }
    }
};

// Refusing kEnd makes the loops that skip blanks stop at the end of the input.
bool Space(int c) { return c != kEnd && (g_class[c] & 1); }

int Scan(TK_STREAM* s, const char* fmt, va_list args0) {
    InitClasses();
    va_list argsCopy;
    // Works on its own copy of the argument list. Returns go through the done lambda so that each
    // va_copy meets its va_end; the caller still ends the original list.
    va_copy(argsCopy, args0);
    In in{s};
    int stored = 0;
    const char* p = fmt;
    auto done = [&](int r) {
        va_end(argsCopy);
        return r;
    };
    while (true) {
        char fc = *p;
        if (!fc) return done(stored);
        // One blank in the format matches any run of blanks in the input, even none. The first
        // other character is put back for the next format item.
        if (fc == 9 || fc == 10 || fc == 32) {
            ++p;
            int c;
            do c = in.Get();
            while (Space(c));
            if (c != kEnd) in.Unget(c);
            continue;
        }
        if (fc == '%' && p[1] != '%') {
            ++p;
            bool skip = false, lng = false, shrt = false;
            if (*p == '*') {
                skip = true;
                ++p;
            }
            int width = 0;
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
            // 30000 stands for "no width given", and %c relies on it below to fall back to one
            // character.
            if (width == 0) width = 30000;
            if (*p == 'l') {
                lng = true;
                ++p;
            } else if (*p == 'h') {
                shrt = true;
                ++p;
            }
            char conv = *p;
            if (!conv) return done(-1);
            ++p;
            // A capital letter acts as the small one with an 'l' before it, so %F stores a double
            // where %f stores a float.
            if (conv >= 'A' && conv <= 'Z') {
                conv = static_cast<char>(conv - 'A' + 'a');
                lng = true;
            }
            if (conv == 'c' || conv == 's' || conv == '[') {
                bool negate = false;
                if (conv == '[') {
                    // Only the set bit is cleared; the blank bits must survive for later
                    // conversions.
                    for (int i = 0; i < 256; ++i) g_class[i] &= ~2;
                    if (*p == '^') {
                        negate = true;
                        ++p;
                    }
                    // A ']' in first place is a member instead of the end, so "%[]x]" accepts ']'
                    // and 'x'.
                    bool firstMember = true;
                    while (*p && (*p != ']' || firstMember)) {
                        unsigned char a = static_cast<unsigned char>(*p);
                        if (!firstMember && p[1] == '-' && p[2] && p[2] != ']' &&
                            a < static_cast<unsigned char>(p[2])) {
                            for (int k = a; k <= static_cast<unsigned char>(p[2]); ++k) g_class[k] |= 2;
                            p += 3;
                        } else {
                            g_class[a] |= 2;
                            ++p;
                        }
                        firstMember = false;
                    }
                    if (*p == ']') ++p;
                }
                if (conv == 'c' && width == 30000) width = 1;
                int c = 0;
                if (conv == 's') {
                    do c = in.Get();
                    while (Space(c));
                    if (c != kEnd) in.Unget(c);
                }
                char* dest = skip ? nullptr : va_arg(argsCopy, char*);
                int taken = 0;
                while (taken < width) {
                    c = in.Get();
                    if (c == kEnd) break;
                    bool stop;
                    if (conv == 'c') stop = false;
                    else if (conv == 's') stop = Space(c);
                    else stop = negate ? (g_class[c] & 2) != 0 : (g_class[c] & 2) == 0;
                    if (stop) {
                        // The character that ends the field stays available to the next format
                        // item.
                        in.Unget(c);
                        break;
                    }
                    if (dest) dest[taken] = static_cast<char>(c);
                    ++taken;
                }
                // If nothing matched, the destination is untouched and not counted. %c gets no
                // terminator; %s and %[ need room for one beyond the width.
                if (dest && taken > 0) {
                    if (conv != 'c') dest[taken] = 0;
                    ++stored;
                }
            } else {
                // The destination is taken even when nothing converts, so the
                // later conversions keep their own arguments.
                void* dest = skip ? nullptr : va_arg(argsCopy, void*);
                int c;
                do c = in.Get();
                while (Space(c));
                std::string num;
                int used = 0;
                bool neg = false;
                if ((c == '-' || c == '+') && used < width) {
                    // The sign uses up width: "%3d" on "-1234" stores -12 and leaves "34" in the
                    // input.
                    if (c == '-') {
                        neg = true;
                        num += '-';
                    }
                    ++used;
                    c = in.Get();
                }
                // Conversion letters other than o and x are read in base ten.
                unsigned base = conv == 'o' ? 8 : conv == 'x' ? 16 : 10;
                uint32_t acc = 0;
                bool isFloat = conv == 'e' || conv == 'f';
                bool sawDigit = false, sawExp = false;
                int digits = 0;
                char dp = tk::DecimalPoint();
                while (used < width && c != kEnd) {
                    int dv = -1;
                    if (c >= '0' && c <= '9') dv = c - '0';
                    else if (base == 16 && c >= 'a' && c <= 'f') dv = c - 'a' + 10;
                    else if (base == 16 && c >= 'A' && c <= 'F') dv = c - 'A' + 10;
                    if (dv >= 0) {
                        // Unsigned arithmetic, so too many digits wrap modulo 2^32.
                        acc = acc * base + static_cast<uint32_t>(dv);
                        num += static_cast<char>(c);
                        sawDigit = true;
                        ++digits;
                    } else if (isFloat && c == dp && !sawExp) {
                        // The number is collected with '.' whatever decimal point the input uses,
                        // ready for strtod.
                        num += '.';
                        sawDigit = true;
                        ++digits;
                    } else if (isFloat && (c == 'e' || c == 'E') && sawDigit && !sawExp) {
                        sawExp = true;
                        num += 'e';
                        ++used;
                        c = in.Get();
                        // Only the sign or first digit after the 'e' is taken here; the remaining
                        // exponent digits go through the ordinary digit branch.
                        if (used < width && (c == '+' || c == '-' || (c >= '0' && c <= '9'))) {
                            num += static_cast<char>(c);
                            ++used;
                            c = in.Get();
                        }
                        continue;
                    } else {
                        break;
                    }
                    ++used;
                    c = in.Get();
                }
                if (c != kEnd) in.Unget(c);
                // Without digits nothing is stored or counted, but the scan goes on with the next
                // format item.
                if (digits > 0 && dest) {
                    if (isFloat) {
                        double v = strtod(num.c_str(), nullptr);
                        if (lng) *static_cast<double*>(dest) = v;
                        else *static_cast<float*>(dest) = static_cast<float>(v);
                    } else {
                        // Negating as unsigned also covers "-2147483648", whose magnitude does not
                        // fit a signed 32-bit integer.
                        uint32_t v = neg ? 0u - acc : acc;
                        if (shrt) *static_cast<int16_t*>(dest) = static_cast<int16_t>(v);
                        else *static_cast<int32_t*>(dest) = static_cast<int32_t>(v);
                    }
                    ++stored;
                }
            }
            // Stops as soon as a conversion has run into the end of the input: "%d %d" on "42"
            // returns 1, and on empty text -1.
            if (in.ended) return done(stored ? stored : -1);
            continue;
        }
        if (fc == '%') ++p;  // "%%" matches one '%'
        ++p;
        // Literal characters must match exactly, with no blanks skipped first. A mismatch is put
        // back and ends the scan with the count so far.
        int c = in.Get();
        if (c == kEnd) return done(-1);
        if (c != static_cast<unsigned char>(fc)) {
            in.Unget(c);
            return done(stored);
        }
    }
}

}  // namespace

int32_t tk_vsscanf(const char* text, const char* format, va_list args) {
    // The flag lacks bit 4, so Scan uses the buffer and not the descriptor -1. The text is only
    // read, despite the cast.
    TK_STREAM s{const_cast<char*>(text), static_cast<int32_t>(strlen(text)), const_cast<char*>(text), 0xC0, -1};
    return Scan(&s, format, args);
}
int32_t tk_sscanf(const char* text, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int32_t n = tk_vsscanf(text, format, ap);
    va_end(ap);
    return n;
}
int32_t tk_vfscanf(TK_STREAM* stream, const char* format, va_list args) {
    // Bit 4 is forced on and the buffer pointers are null, so input comes from the descriptor
    // alone. It stays open, positioned after the consumed input.
    TK_STREAM s{nullptr, stream->cnt, nullptr, stream->flag | 4, stream->fd};
    int32_t n = Scan(&s, format, args);
    stream->cnt = s.cnt;
    stream->flag = s.flag | 4;
    return n;
}
int32_t tk_fscanf(TK_STREAM* stream, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int32_t n = tk_vfscanf(stream, format, ap);
    va_end(ap);
    return n;
}
