// The Like operator of the program's expressions and filters.
#pragma once
#include <string>

// The classic Like operator: "?" any one character, "*" any run, "#" one digit,
// "[a-z]" / "[abc]" one of, "[!…]" none of. Case-sensitive unless ignoreCase.
// An unusable pattern (an unclosed bracket) raises error 93.
bool Like(const std::string& text, const std::string& pattern, bool ignoreCase = false);
