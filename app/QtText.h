#pragma once

#include "form/FormLayout.h"
#include "form/FormTexts.h"

#include <QLocale>
#include <QString>
#include <Qt>

#include <string_view>

// The window's edge: everything below it speaks UTF-8 std::string and
// decimal separators as code points.

inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The first character of the locale's decimal separator, or a full stop when
// the locale gives none that is a single character.
inline char32_t DecimalSeparatorOf(const QLocale &locale)
{
    return DecimalSeparatorFromSetting(locale.decimalPoint().toStdString());
}

inline Qt::CheckState ToQtCheckState(CheckState state)
{
    switch (state) {
    case CheckState::Checked: return Qt::Checked;
    case CheckState::Indeterminate: return Qt::PartiallyChecked;
    case CheckState::Unchecked: break;
    }
    return Qt::Unchecked;
}

inline CheckState FromQtCheckState(Qt::CheckState state)
{
    switch (state) {
    case Qt::Checked: return CheckState::Checked;
    case Qt::PartiallyChecked: return CheckState::Indeterminate;
    case Qt::Unchecked: break;
    }
    return CheckState::Unchecked;
}
