#pragma once

#include <QString>

class QWidget;

// The title of the running program (ApplicationTitle of form/FormTexts.h).
QString ApplicationTitle();

// A modal error box (error icon, one OK button) captioned with the
// application title, its text shown literally: it comes from a card library
// or the system and is never markup.
void ShowErrorBox(QWidget *parent, const QString &text);

// A modal question (question icon, Yes and No, No the default and the
// answer of a box closed otherwise) captioned with the application title,
// its text shown literally. True for Yes.
bool AskYesNo(QWidget *parent, const QString &text);
