#pragma once
// The text-field reader: a text file read line by line, each line split into
// fields. Every character of the separator text separates two fields; an
// empty line has no field, a line without separators one. With quote matching
// a field that begins with a quote (" or ') runs to the same quote again, so
// separators inside it do not split; quote filtering removes those enclosing
// quotes and turns a doubled quote inside them into one. A field quoted with "
// runs on over line ends until its quote closes (as RFC 4180 writes line
// breaks in a field): the line then holds the line ends as they were written.
// A field quoted with ' ends with its line, as an apostrophe is also text.
//
// Two ways to read: pull (Open, then ReadLine until it answers false) and push
// (Scan: onLine for each line, onEndOfFile after the last). Problems are
// numbered and passed to onError as they happen (and kept in LastError):
//   1 the file cannot be opened, 2 a line longer than MaxLineChars characters
//   was cut, 3 a changed field would make the line too long, 4 a field beyond
//   the end of the line was asked for, 5 a field beyond the end was changed.
//
// Bytes become the program's UTF-8 text by the file type: 0 text (each line
// UTF-8 when it is valid UTF-8, else windows-1252; a UTF-8 byte-order mark is
// skipped), 1 binary and 3 ANSI (windows-1252, byte by byte), 2 Unicode
// (UTF-8, the byte-order mark skipped; bytes that are no UTF-8 read as
// windows-1252). A line ends at LF, CR LF or a lone CR.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace textreader {

namespace filetype {
constexpr int Text = 0, Binary = 1, Unicode = 2, Ansi = 3;
}
namespace error {
constexpr int None = 0, FileNotFound = 1, LineTooLong = 2, ChangeTooLong = 3, NoSuchField = 4,
              NoSuchFieldToChange = 5;
}
// Longest line in characters; longer ones are cut (error 2).
constexpr size_t MaxLineChars = 65535;

// Keeps valid UTF-8 and turns every other byte into the windows-1252
// character it stands for, as a Unicode file's lines are read. True, with
// the repaired text in `repaired`, when a byte had to be changed.
bool RepairUtf8(const std::string& text, std::string& repaired);

// The program's message for an error code; "" for codes without one.
std::string ErrorMessage(int code, const std::string& fileName);

class TextReader {
public:
    TextReader();
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // ---- settings (they apply to the next line split)
    void setSeparators(const std::string& chars);
    const std::string& Separators() const { return separators_; }
    void setMatchQuotes(bool on) { matchQuotes_ = on; }
    bool MatchQuotes() const { return matchQuotes_; }
    void setFilterQuotes(bool on) { filterQuotes_ = on; }
    bool FilterQuotes() const { return filterQuotes_; }
    // 0..3; any other value gives 0.
    void setFileType(int type);
    int FileType() const { return fileType_; }

    // ---- call-backs
    std::function<void(TextReader&)> onLine;
    std::function<void(TextReader&)> onEndOfFile;
    std::function<void(TextReader&, int code)> onError;

    // ---- the file
    // Closes any open file and opens this one; false (error 1) when it cannot
    // be opened. The name is kept either way.
    bool Open(const std::string& path);
    const std::string& FileName() const { return fileName_; }
    bool IsOpen() const { return file_ != nullptr; }
    // Reads the next line; false at the end of the file (the line number and
    // the current line then stay as they were).
    bool ReadLine();
    // Opens the file and reads every line, calling onLine for each and
    // onEndOfFile after the last; StopScan from a call-back ends it early
    // (without onEndOfFile). Closes the file. False when it could not be opened.
    bool Scan(const std::string& path);
    void StopScan() { stop_ = true; }
    void Close();
    // Number of the current line from 0 (a line that runs over line ends
    // counts once); -1 before the first.
    long LineNumber() const { return lineNumber_; }
    // Share of the file's bytes read so far, in whole percent.
    int Percent() const;
    // Bytes of the file read so far and its size.
    int64_t BytesRead() const { return consumed_; }
    int64_t FileSize() const { return size_; }

    // ---- the current line
    const std::string& Line() const { return line_; }
    // Makes a text the current line (split by the settings); no file needed.
    void setLine(std::string line);
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    // Field i from 1 (0: the whole line). Beyond the end: "" and error 4.
    std::string Field(int i);
    // The field without copying; empty beyond the end (no error).
    std::string_view FieldView(int i) const;
    // Rewrites field i (1 to FieldCount) and rebuilds the line with the other
    // fields as they were. False with error 5 beyond the end, error 3 when the
    // line would grow beyond MaxLineChars.
    bool setField(int i, const std::string& value);
    int LastError() const { return lastError_; }

private:
    struct Span {
        size_t begin = 0, end = 0;  // raw text of the field in line_
    };
    void raise(int code);
    // Where a scan of a line's quotes stopped, and in which kind of field.
    struct QuoteScan {
        size_t pos = 0;
        enum { Start, Plain, Double, Single } state = Start;
    };
    void split();
    size_t sepAt(const std::string& s, size_t pos) const;
    bool quoteOpen(const std::string& s, QuoteScan& q) const;
    std::string decode(std::string& raw, bool first);
    std::string decodeRaw(std::string& raw, bool first);
    bool readRaw(std::string& raw);

    std::string separators_;
    std::vector<std::string> sepList_;
    bool asciiSep_[128] = {};
    bool matchQuotes_ = false;
    bool filterQuotes_ = false;
    int fileType_ = filetype::Text;

    std::string fileName_;
    std::FILE* file_ = nullptr;
    std::vector<char> buf_;
    size_t bufPos_ = 0, bufLen_ = 0;
    int64_t consumed_ = 0, size_ = 0;
    bool pendingCR_ = false;
    char lineEnd_ = 0;      // what ended the last line read: '\n', '\r' or nothing
    bool ledByLF_ = false;  // the last line read began after the LF of a CR LF
    long lineNumber_ = -1;
    bool stop_ = false;

    std::string line_;
    std::vector<Span> spans_;
    std::vector<std::string> fields_;
    int lastError_ = error::None;
};

}  // namespace textreader
