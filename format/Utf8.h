#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text below the window is UTF-8 in std::string; these are the things the
// formats, the card list and the reports need to know about it.

// Appends one Unicode code point as UTF-8. Values that are no code point
// (surrogates, beyond U+10FFFF) become U+FFFD.
inline void AppendUtf8(std::string &text, char32_t codePoint)
{
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        codePoint = 0xFFFD;
    if (codePoint < 0x80) {
        text += char(codePoint);
    } else if (codePoint < 0x800) {
        text += char(0xC0 | (codePoint >> 6));
        text += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += char(0xE0 | (codePoint >> 12));
        text += char(0x80 | ((codePoint >> 6) & 0x3F));
        text += char(0x80 | (codePoint & 0x3F));
    } else {
        text += char(0xF0 | (codePoint >> 18));
        text += char(0x80 | ((codePoint >> 12) & 0x3F));
        text += char(0x80 | ((codePoint >> 6) & 0x3F));
        text += char(0x80 | (codePoint & 0x3F));
    }
}

// The number of characters (code points) in well-formed UTF-8.
inline std::size_t Utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One code point decoded from the front of UTF-8 text, and the bytes it took.
struct Utf8Decoded {
    char32_t codePoint;
    std::size_t length;
};

// Decodes the code point at the front of `text` (not empty). A malformed
// sequence (a stray or impossible byte, an overlong form, a surrogate, beyond
// U+10FFFF, cut short) gives one U+FFFD for its maximal subpart, the longest
// start of a well-formed sequence, or for a single byte where none starts;
// so "\xE2\x82" gives one U+FFFD, as Unicode recommends and Python does.
inline Utf8Decoded DecodeUtf8(std::string_view text)
{
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xBF; // the second byte's range depends on the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        secondHigh = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;  // no overlong form
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF; // nothing beyond U+10FFFF
    } else {
        return {kReplacementCharacter, 1};
    }
    char32_t point = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char low = k == 1 ? secondLow : 0x80, high = k == 1 ? secondHigh : 0xBF;
        if (k >= text.size() || byte(k) < low || byte(k) > high)
            return {kReplacementCharacter, k};
        point = (point << 6) | (byte(k) & 0x3F);
    }
    return {point, length};
}

// Calls `sink` with each code point of UTF-8 text, malformed parts as U+FFFD.
template <typename Sink>
void ForEachCodePoint(std::string_view text, Sink sink)
{
    while (!text.empty()) {
        const Utf8Decoded decoded = DecodeUtf8(text);
        sink(decoded.codePoint);
        text.remove_prefix(decoded.length);
    }
}
