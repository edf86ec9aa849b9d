// Toolkit settings under Software\Corvane, named contexts, typed values, and the
// rounding family.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry/Registry.h"
#include "toolkit/runtime/Internal.h"

namespace {

reg::HKey H(TK_HKEY k) { return static_cast<reg::HKey>(k); }
TK_HKEY K(reg::HKey k) { return static_cast<TK_HKEY>(k); }

// Opens a single level below the parent. Bit 0x20 creates the key and asks for write access;
// otherwise it must exist and is opened for queries only. A result of 0 means no key. The caller
// closes both handles.
TK_HKEY OpenLevel(TK_HKEY parent, const std::string& name, int32_t flags) {
    reg::HKey out{};
    reg::Status s;
    if (flags & 0x20)
        s = reg::CreateKey(H(parent), name, reg::KEY_CREATE_SUB_KEY | reg::KEY_SET_VALUE | reg::KEY_QUERY_VALUE, &out);
    else
        s = reg::OpenKey(H(parent), name, reg::KEY_QUERY_VALUE, &out);
    return s == reg::ERROR_SUCCESS ? K(out) : 0;
}

// %NAME% expanded from the environment, as the system's expansion does.
std::string Expand(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '%') {
            size_t e = text.find('%', i + 1);
            if (e != std::string::npos && e > i + 1) {
                std::string name = text.substr(i + 1, e - i - 1);
                if (const char* v = getenv(name.c_str())) {
                    out += v;
                    // Goes on behind the closing percent sign, so the inserted value is not
                    // expanded again.
                    i = e + 1;
                    continue;
                }
            }
        }
        // An unknown name keeps its percent signs: only the first '%' is copied here, and the scan
        // goes on with the next character, so the closing sign may still open another name.
        out += text[i++];
    }
    return out;
}

// Bit 0x40 reads and bit 0x20 writes; reading wins if both are set, and neither gives 0. For a
// read, size holds the buffer's capacity on entry.
int32_t Value(TK_HKEY key, int32_t flags, const char* name, uint32_t type, void* data, uint32_t* size) {
    if (!key) return 0;
    if (flags & 0x40) {
        uint32_t t = 0;
        return reg::QueryValue(H(key), name ? name : "", &t, static_cast<uint8_t*>(data), size) ==
                       reg::ERROR_SUCCESS
                   ? 1
                   : 0;
    }
    if (flags & 0x20)
        return reg::SetValue(H(key), name ? name : "", type, data, *size) == reg::ERROR_SUCCESS ? 1 : 0;
    return 0;
}

}  // namespace

// Bit 8 selects the machine hive and wins over 0x10, the user hive. The flags go on to OpenLevel,
// so 0x20 also creates missing levels.
TK_HKEY tk_reg_open_root(int32_t flags) {
    reg::HKey hive;
    if (flags & 8) hive = reg::HKEY_LOCAL_MACHINE;
    else if (flags & 0x10) hive = reg::HKEY_CURRENT_USER;
    else return 0;
    TK_HKEY software = OpenLevel(K(hive), "Software", flags);
    if (!software) return 0;
    TK_HKEY root = OpenLevel(software, "Corvane", flags);
    tk_reg_close(software);
    return root;
}

TK_HKEY tk_reg_open_machine_root(void) { return tk_reg_open_root(8); }

TK_HKEY tk_reg_open_app(int32_t flags, const char* app) {
    if (!app) return 0;
    TK_HKEY root = tk_reg_open_root(flags);
    if (!root) return 0;
    TK_HKEY key = OpenLevel(root, app, flags);
    tk_reg_close(root);
    return key;
}

TK_HKEY tk_reg_open_machine_app(const char* app) { return tk_reg_open_app(8, app); }

// Walks the path one segment at a time: for "a\b" it opens a, then b below it, and closes a. The
// caller owns the returned key.
TK_HKEY tk_reg_open_path(TK_HKEY key, int32_t flags, const char* path) {
    if (!key || !path) return 0;
    std::string p = path;
    TK_HKEY level = key;
    size_t start = 0;
    while (true) {
        size_t e = p.find('\\', start);
        std::string seg = p.substr(start, e == std::string::npos ? std::string::npos : e - start);
        // An empty segment after the first ends the walk, so a trailing backslash is harmless and
        // "a\\b" stops at a.
        if (seg.empty() && start > 0) break;
        TK_HKEY next = OpenLevel(level, seg, flags);
        // Closes the levels opened on the way, but not the key the caller passed in.
        if (level != key) tk_reg_close(level);
        if (!next) return 0;
        level = next;
        if (e == std::string::npos) break;
        start = e + 1;
    }
    return level == key ? 0 : level;
}

// Bit 1 takes the context name from the application's "defaultcontext" value, and bit 2 uses name
// itself. Bit 4 turns off the fallback to "default". The caller closes the returned key.
TK_HKEY tk_reg_open_context(int32_t flags, const char* name, char* chosen) {
    // Without a hive bit the machine hive is used.
    if (!(flags & 0x18)) flags |= 8;
    TK_HKEY root = tk_reg_open_root(flags);
    if (!root) return 0;
    std::string contextName;
    if (flags & 1) {
        // A null name or an application without a key leads to the "default" context, whereas an
        // existing key without the value makes the call fail.
        TK_HKEY app = name ? OpenLevel(root, name, 0) : 0;
        if (!app) {
            contextName = "default";
        } else {
            char buffer[256] = {0};
            // One byte less than the buffer, which leaves room for the terminator set below.
            uint32_t size = 255;
            int32_t ok = tk_reg_string(app, 0x40, "defaultcontext", buffer, size);
            tk_reg_close(app);
            if (!ok) {
                tk_reg_close(root);
                return 0;
            }
            buffer[255] = 0;
            contextName = buffer;
        }
    } else if ((flags & 2) && name) {
        contextName = name;
    } else {
        tk_reg_close(root);
        return 0;
    }
    TK_HKEY contexts = OpenLevel(root, "context", 0);
    tk_reg_close(root);
    if (!contexts) return 0;
    TK_HKEY result = OpenLevel(contexts, contextName, 0);
    // Asking for "default" itself is not tried twice.
    if (!result && !(flags & 4) && strcasecmp(contextName.c_str(), "default") != 0)
        result = OpenLevel(contexts, "default", 0);
    tk_reg_close(contexts);
    // Written only on success. No size is passed, so the buffer must hold the context name and its
    // terminator.
    if (result && chosen) strcpy(chosen, contextName.c_str());
    return result;
}

TK_HKEY tk_reg_open_context_simple(int32_t flags, const char* name) { return tk_reg_open_context(flags, name, nullptr); }

int32_t tk_reg_close(TK_HKEY key) { return key && reg::CloseKey(H(key)) == reg::ERROR_SUCCESS ? 1 : 0; }

int32_t tk_reg_dword(TK_HKEY key, int32_t flags, const char* name, void* data) {
    uint32_t size = 4;
    return Value(key, flags, name, reg::REG_DWORD, data, &size);
}

// A 16-bit value is stored as two bytes of binary data.
int32_t tk_reg_word(TK_HKEY key, int32_t flags, const char* name, void* data) {
    uint32_t size = 2;
    return Value(key, flags, name, reg::REG_BINARY, data, &size);
}

int32_t tk_reg_binary(TK_HKEY key, int32_t flags, const char* name, void* data, uint32_t* size) {
    return Value(key, flags, name, reg::REG_BINARY, data, size);
}

int32_t tk_reg_string(TK_HKEY key, int32_t flags, const char* name, char* buffer, uint32_t size) {
    uint32_t type = (flags & 0x80) ? reg::REG_EXPAND_SZ : reg::REG_SZ;
    if (flags & 0x40) {
        uint32_t got = size;
        if (!Value(key, flags, name, type, buffer, &got)) return 0;
        // Terminated here only if the value left room. Callers such as tk_reg_double therefore set
        // the last byte of their buffer themselves.
        if (got < size) buffer[got] = 0;
        if (flags & 0x80) {
            std::string expanded = Expand(std::string(buffer, strnlen(buffer, got)));
            size_t n = expanded.size() + 1 <= got ? expanded.size() : (got ? got - 1 : 0);
            memcpy(buffer, expanded.data(), n);
            if (got) buffer[n] = 0;
        }
        return 1;
    }
    // The terminator is stored too: "abc" writes 4 bytes.
    uint32_t len = static_cast<uint32_t>(strlen(buffer)) + 1;
    return Value(key, flags, name, type, buffer, &len);
}

// Doubles are kept in the registry as text. A failed read or parse leaves *value as it was.
int32_t tk_reg_double(TK_HKEY key, int32_t flags, const char* name, double* value) {
    char text[32];
    if (flags & 0x40) {
        memset(text, 0, sizeof text);
        if (!tk_reg_string(key, flags, name, text, 32)) return 0;
        text[31] = 0;
        double v = 0;
        if (tk_sscanf(text, "%lf", &v) != 1) return 0;
        *value = v;
        return 1;
    }
    if (flags & 0x20) {
        tk_snprintf(text, 32, "%f", *value);
        return tk_reg_string(key, flags, name, text, 32);
    }
    return 0;
}

int32_t tk_reg_float(TK_HKEY key, int32_t flags, const char* name, float* value) {
    double d = *value;
    int32_t r = tk_reg_double(key, flags, name, &d);
    // The result is copied back only after a successful read; a write leaves the caller's value
    // alone.
    if (r && (flags & 0x40)) *value = static_cast<float>(d);
    return r;
}

// Rounds to a multiple of ten to the power n, halves away from zero. For x = 1234 and n = 2, h is
// 50 and s is 0.01, so 12.84 is cut to 12 and gives 1200. The scaled value must fit 32 bits.
float tk_round_float(float x, int32_t n) {
    float h = (x > 0 ? 5.0f : -5.0f) * std::pow(10.0f, static_cast<float>(n - 1));
    float s = std::pow(10.0f, static_cast<float>(-n));
    auto t = static_cast<int32_t>(static_cast<int64_t>((x + h) * s));
    return static_cast<float>(t) / s;
}

double tk_round_double(double x, int32_t n) {
    double h = (x > 0 ? 5.0 : -5.0) * std::pow(10.0, n - 1);
    double s = std::pow(10.0, -n);
    auto t = static_cast<int32_t>(static_cast<int64_t>((x + h) * s));
    return static_cast<double>(t) / s;
}

// A double holds every 32-bit integer exactly, and a float every 16-bit one, so the detour through
// the floating-point versions starts from the exact value.
int32_t tk_round_int(int32_t x, int32_t n) { return static_cast<int32_t>(tk_round_double(x, n)); }
int32_t tk_round_short(int16_t x, int32_t n) { return static_cast<int32_t>(tk_round_float(x, n)); }
int32_t tk_round_long(int32_t x, int32_t n) { return tk_round_int(x, n); }
