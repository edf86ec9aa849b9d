#pragma once
// Secrets out of logs: one masking routine for the toolkit's debug log and the
// storage library's connection messages.
#include <string>
#include <string_view>

namespace tk {

// The text with every secret replaced by "*****": the value after a password
// key (pwd, passwd, password, sslpassword; any letter case; the key may close
// a quote; then "=", ":" or "%3D", blanks around it) — a
// braced value to its closing brace ("}}" inside is a brace), a quoted one to
// its closing quote, any other to the next ";" or line end — and the password
// of an address "scheme://user:password@host".
std::string MaskSecrets(std::string_view text);

}  // namespace tk
