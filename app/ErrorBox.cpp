/*
 * Builds the program's modal message boxes on the stack, each titled from the running executable's
 * file name.
 */
#include "app/ErrorBox.h"

#include "app/QtText.h"
#include "form/FormTexts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

QString ApplicationTitle()
{
    const QString fileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The std::string argument picks the overload from form/FormTexts.h, so this does not call
    // itself.
    return ToQString(ApplicationTitle(fileName.toStdString()));
}

void ShowErrorBox(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // exec() runs its own event loop, so timers and other events can still be handled before the
    // box is closed.
    box.exec();
}

bool AskYesNo(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
