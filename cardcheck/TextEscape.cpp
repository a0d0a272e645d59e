/*
 * Turns text of unknown content into forms fit for JSON, terminals, messages, TAP and XML.
 * Terminal and message text share one pass over the code points; TAP and XML text take the
 * terminal form and add their own escapes on top, so their input has its backslashes doubled
 * already.
 */
#include "cardcheck/TextEscape.h"

#include "format/Utf8.h"

#include <cstdint>

namespace {

bool IsControl(char32_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

// Writes exactly `digits` digits, highest first: 0x9F with 4 digits takes the shifts 12, 8, 4 and
// 0 and gives 009f. Higher bits would be dropped, so the callers pass 4 digits for points up to
// 0xFFFF.
void AppendHex(std::string &text, char32_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        text += kDigits[(value >> shift) & 0xF];
}

// Control characters as \xHH (C0, DEL) or \uXXXX (C1); a backslash
// doubled if `doubleBackslash`.
std::string ShownControls(std::string_view text, bool doubleBackslash)
{
    std::string shown;
    ForEachCodePoint(text, [&shown, doubleBackslash](char32_t point) {
        if (point == '\\' && doubleBackslash) {
            shown += "\\\\";
        } else if (point < 0x80 && IsControl(point)) {
            shown += "\\x";
            AppendHex(shown, point, 2);
        } else if (IsControl(point)) {
            shown += "\\u";
            AppendHex(shown, point, 4);
        } else {
            AppendUtf8(shown, point);
        }
    });
    return shown;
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
        // Some readers take U+2028 and U+2029 as line ends inside a string, though JSON allows
        // them bare.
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
    return ShownControls(text, true);
}

std::string MessageText(std::string_view text)
{
    return ShownControls(text, false);
}

std::string TapText(std::string_view text)
{
    std::string escaped;
    // Bytes will do here: in UTF-8 neither sign occurs inside a longer sequence. One backslash in
    // the input comes out as four, doubled once by PrintableText and once here.
    for (const char c : PrintableText(text)) {
        if (c == '\\' || c == '#')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string XmlText(std::string_view text)
{
    std::string escaped;
    // Entities come second, so that the escapes' own backslashes stay as they are. The temporary
    // string lives until this call has returned.
    ForEachCodePoint(PrintableText(text), [&escaped](char32_t point) {
        switch (point) {
        case '&': escaped += "&amp;"; return;
        case '<': escaped += "&lt;"; return;
        case '>': escaped += "&gt;"; return;
        case '"': escaped += "&quot;"; return;
        case '\'': escaped += "&apos;"; return;
        case 0xFFFE:
        case 0xFFFF:
            escaped += "\\u";
            AppendHex(escaped, point, 4);
            return;
        default: AppendUtf8(escaped, point);
        }
    });
    return escaped;
}
