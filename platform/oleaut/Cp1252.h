#pragma once
// 8-bit "ANSI" text of files and records is windows-1252; the program's text is UTF-8.
#include <string>

namespace cp1252 {
// Characters outside windows-1252 become "?".
std::string FromUtf8(const std::string& utf8);
std::string ToUtf8(const std::string& bytes);
}
