/*
 * Converts text between UTF-16 and UTF-8, and from the ANSI code page to UTF-8 by way of UTF-16,
 * measuring before filling each time. System error messages end in the same UTF-8 conversion.
 */
#include "winapi/WideText.h"

#include <windows.h>

#include <climits>

namespace {

std::string Utf8FromCodePage(UINT codePage, std::string_view bytes)
{
    // The API counts in int, so input beyond INT_MAX gives an empty string instead of a wrapped
    // length.
    if (bytes.empty() || bytes.size() > INT_MAX)
        return {};
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), wide.data(), length);
    return Utf8FromWide(wide);
}

} // namespace

std::string Utf8FromWide(std::wstring_view text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::wstring WideFromUtf8(std::string_view text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8FromAnsi(std::string_view bytes)
{
    return Utf8FromCodePage(CP_ACP, bytes);
}

std::string WindowsErrorText(unsigned long code)
{
    wchar_t *buffer = nullptr;
    // ALLOCATE_BUFFER makes the call store a pointer it allocated, hence the cast of its address;
    // IGNORE_INSERTS leaves %1 unexpanded, as no arguments are passed.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // On failure length is 0 and buffer stays null, which leads to the numeric fallback below.
    std::wstring text(buffer ? buffer : L"", length);
    LocalFree(buffer);
    // "Denied.\r\n" loses \n, \r and the full stop in turn, leaving "Denied".
    while (!text.empty() &&
           (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty())
        return "error " + std::to_string(code);
    return Utf8FromWide(text);
}
