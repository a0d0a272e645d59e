#include "cardcheck/TextEscape.h"

#include "format/Utf8.h"

#include <cstdint>

namespace {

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
