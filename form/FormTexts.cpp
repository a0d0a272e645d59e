#include "form/FormTexts.h"

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string ApplicationTitle(std::string_view programFileName)
{
    std::string title(programFileName.substr(0, programFileName.find('.')));
    for (size_t i = 1; i < title.size(); ++i)
        if (title[i] >= 'A' && title[i] <= 'Z')
            title[i] = char(title[i] - 'A' + 'a');
    return title;
}

char32_t DecimalSeparatorFromSetting(std::string_view setting)
{
    if (setting.empty())
        return U'.';
    const auto lead = static_cast<unsigned char>(setting[0]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || setting.size() != length)
        return U'.';
    char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(setting[i]);
        if ((next & 0xC0) != 0x80)
            return U'.';
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return codePoint;
}
