#include "app/ErrorBox.h"

#include "form/FormTexts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

QString ErrorBoxText(const QString &message)
{
    return QString::fromStdString(ErrorBoxText(std::string_view(message.toStdString())));
}

QString ApplicationTitle(const QString &programFileName)
{
    return QString::fromStdString(ApplicationTitle(std::string_view(programFileName.toStdString())));
}

QString ApplicationTitle()
{
    return ApplicationTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

void ShowErrorBox(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorBoxText(message), QMessageBox::Ok,
                    parent);
    // An exception's text comes from a card library or the system: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

ErrorBoxQueue::ErrorBoxQueue(QWidget *parent) : QObject(parent), parent_(parent)
{}

void ErrorBoxQueue::Post(const QString &message)
{
    if (!waiting_.empty() && waiting_.back() == message)
        return;
    waiting_.push_back(message);
    if (!open_ && waiting_.size() == 1)
        QMetaObject::invokeMethod(this, &ErrorBoxQueue::ShowNext, Qt::QueuedConnection);
}

void ErrorBoxQueue::ShowNext()
{
    if (open_ || waiting_.empty())
        return;
    open_ = true;
    const QString message = waiting_.front();
    waiting_.pop_front();
    ShowErrorBox(parent_, message);
    open_ = false;
    if (!waiting_.empty())
        QMetaObject::invokeMethod(this, &ErrorBoxQueue::ShowNext, Qt::QueuedConnection);
}
