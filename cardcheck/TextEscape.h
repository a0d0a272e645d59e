#pragma once

#include <string>
#include <string_view>

// Card names come from the card library: outside input that may hold any
// byte. These make text safe for where it is written. Malformed UTF-8
// becomes U+FFFD in all of them, one for each maximal subpart (DecodeUtf8).

// A JSON string with its quotes: `"` and `\` escaped, control characters
// (C0, DEL, C1) and U+2028/U+2029 as \uXXXX. Also a valid YAML double-quoted
// scalar.
std::string JsonQuoted(std::string_view text);

// For a terminal or a log: control characters (C0, DEL, C1) shown as \xHH
// or \uXXXX, so that none moves the cursor or starts an escape sequence;
// a backslash doubled, so that the escapes are unambiguous.
std::string PrintableText(std::string_view text);

// For a message on stderr: PrintableText's control characters, but `\`
// kept, so that a Windows path reads as written ("C:\Program Files\x").
std::string MessageText(std::string_view text);

// For a TAP line: PrintableText with `\` and `#` escaped as TAP 14 asks.
std::string TapText(std::string_view text);

// For XML character data and attribute values (JUnit reports): PrintableText's
// escapes for control characters, which XML 1.0 does not allow even as
// references, then `&`, `<`, `>`, `"` and `'` as entities; U+FFFE and U+FFFF
// shown as \uXXXX.
std::string XmlText(std::string_view text);
