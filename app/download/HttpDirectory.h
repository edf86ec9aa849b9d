#pragma once
// A web directory of profile files (the MADAWG HTTP-GET convention): its
// listing, the server's error pages, and the local list of files already
// downloaded ("<folder>.dir" beside the download folder). Pure functions: no
// Qt, no network; paths through std::filesystem only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace httpdir {

// One entry of a listing: "name,size,yyyymmddhhnnss".
struct Entry {
    std::string name;
    int32_t size = 0;       // bytes, as the server lists it
    double modified = 0;    // an OLE date
};

struct Listing {
    std::vector<Entry> entries;  // in listing order
    int refused = 0;             // lines of three fields whose name is not a plain file name
};

// The listing's entries: lines at CR LF, those of exactly three fields at ",".
// A name that is not a plain file name is refused and counted. Raises
// RuntimeError 6 (Overflow) or 13 (Type mismatch) for a size that is not a
// 32-bit whole number or a time that is not 14 digits of a real date and time.
Listing ParseListing(std::string_view body);

// A name a file may be saved under inside the download folder: not empty,
// not "." or "..", no "/", "\", NUL or other control character.
bool IsPlainFileName(std::string_view name);

// "" when the reply is data; else what the user is told: "No response from
// server." for an empty reply; for an HTML error page (it holds "DOCTYPE HTML"
// in any case) the text of its first title without markup, or "Invalid
// response from server" when it has no usable title.
std::string ReplyProblem(std::string_view body);
// The same test as ReplyProblem's for a page: does the text hold "doctype html" in any case?
bool LooksLikeErrorPage(std::string_view body);
constexpr const char* NoResponseText = "No response from server.";
constexpr const char* InvalidResponseText = "Invalid response from server";

// The list's names: lines at CR LF of exactly three fields, the first trimmed.
std::vector<std::string> ParseDownloadList(std::string_view text);
// One line of the list for a saved file: name, size, creation time, CR LF.
std::string DownloadListLine(const std::string& name, long long size, double created);

// The list's path: beside the folder, the folder's name with ".dir"; the same
// with or without a trailing separator. Raises RuntimeError with "Error opening
// directory file." for a folder that has no parent (the root).
std::string DirectoryFilename(const std::string& downloadPath);
constexpr const char* DirectoryFileError = "Error opening directory file.";

// The columns of a listed file.
std::string SizeText(int32_t bytes);        // "0 KB" below 1024 bytes
std::string TypeText(const std::string& name);  // "CSV File"; " File" without an extension
// "yyyymmddhhnnss" (blanks around it allowed); false when it is not a real date and time.
bool ReadStamp(std::string_view text, double& date);
std::string FormatStamp(double date);

// The extension of a name from its last "." on, lower case; "" when none.
std::string ExtensionOf(const std::string& name);
// True when every name has the first one's extension.
bool SameExtension(const std::vector<std::string>& names);
// True when an open-dialog filter ("desc|*.a;*.b|desc|*.c") has "*" + ext as
// one whole pattern, in any case, as the Open command matches them. An empty
// extension matches nothing.
bool FilterNamesExtension(const std::string& filter, const std::string& ext);

// The name as one path segment of an address: all but letters, digits and
// "-._~" percent-encoded (RFC 3986).
std::string EncodeSegment(std::string_view name);

}  // namespace httpdir
