#include "form/FormTexts.h"

#include "format/Utf8.h"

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
    const Utf8Decoded first = DecodeUtf8(setting);
    if (first.length != setting.size() || first.codePoint == kReplacementCharacter)
        return U'.';
    return first.codePoint;
}
