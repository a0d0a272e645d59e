#include "cardcheck/TextEscape.h"

#include "format/Utf8.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Calls `sink` with each code point of UTF-8 text; a byte that starts no
// well-formed sequence (overlong, surrogate, beyond U+10FFFF, cut short)
// becomes U+FFFD and decoding goes on at the next byte.
template <typename Sink>
void ForEachCodePoint(std::string_view text, Sink sink)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t point = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1, point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, point = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, point = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, point = lead & 0x07, minimum = 0x10000;
        }
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        valid = valid && point >= minimum && point <= 0x10FFFF && !(point >= 0xD800 && point <= 0xDFFF);
        sink(valid ? point : kReplacement);
        i += valid ? length : 1;
    }
}

bool IsControl(char32_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

void AppendHex(std::string &text, char32_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        text += kDigits[(value >> shift) & 0xF];
}

} // namespace

std::string JsonQuoted(std::string_view text)
{
    std::string quoted = "\"";
    ForEachCodePoint(text, [&quoted](char32_t point) {
        switch (point) {
        case '"': quoted += "\\\""; return;
        case '\\': quoted += "\\\\"; return;
        case '\b': quoted += "\\b"; return;
        case '\f': quoted += "\\f"; return;
        case '\n': quoted += "\\n"; return;
        case '\r': quoted += "\\r"; return;
        case '\t': quoted += "\\t"; return;
        default: break;
        }
        if (IsControl(point) || point == 0x2028 || point == 0x2029) {
            quoted += "\\u";
            AppendHex(quoted, point, 4);
            return;
        }
        AppendUtf8(quoted, point);
    });
    return quoted + "\"";
}

std::string PrintableText(std::string_view text)
{
    std::string printable;
    ForEachCodePoint(text, [&printable](char32_t point) {
        if (point == '\\') {
            printable += "\\\\";
        } else if (point < 0x80 && IsControl(point)) {
            printable += "\\x";
            AppendHex(printable, point, 2);
        } else if (IsControl(point)) {
            printable += "\\u";
            AppendHex(printable, point, 4);
        } else {
            AppendUtf8(printable, point);
        }
    });
    return printable;
}

std::string TapText(std::string_view text)
{
    std::string escaped;
    for (const char c : PrintableText(text)) {
        if (c == '\\' || c == '#')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}
