#pragma once

// The system-specific half of DecodeCardName (CardEnumeration.h), one file per
// system (CardNameDecodingPosix.cpp, CardNameDecodingWindows.cpp).

#include <string>
#include <string_view>

// A card name's single-byte text as UTF-8: on Windows in the system's ANSI
// code page, as the library writes it; elsewhere taken as Windows-1252.
std::string Utf8FromCardNameBytes(std::string_view bytes);
