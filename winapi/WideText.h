#pragma once

#include <string>
#include <string_view>

// UTF-16 from the Windows API as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// UTF-8 as UTF-16 for the Windows API; malformed bytes become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);

// Bytes in the system's ANSI code page (what a library's char strings are
// written in) as UTF-8.
std::string Utf8FromAnsi(std::string_view bytes);

// Windows' text for an error code (GetLastError()), one line, without the
// trailing full stop and line break; "error <code>" when Windows has none.
std::string WindowsErrorText(unsigned long code);
