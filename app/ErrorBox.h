#pragma once

#include <QString>

class QWidget;

// The message shown for a failure: the exception's text, followed by a period
// unless it is empty or already ends in a period or a character that sorts
// before it (a blank, "!", ")", ",", "-" and the like).
QString ErrorBoxText(const QString &message);

// The application's title: the program file's name up to its first period,
// every character after the first in lower case.
QString ApplicationTitle(const QString &programFileName);

// The title of the running program.
QString ApplicationTitle();

// A modal error box (error icon, one OK button) captioned with the
// application title. Timers keep ticking while it is open.
void ShowErrorBox(QWidget *parent, const QString &message);
