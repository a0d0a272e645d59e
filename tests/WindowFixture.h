#pragma once

#include "app/MainWindow.h"
#include "cards/CardTable.h"

#include "app/CardLogView.h"
#include "tests/FakeCardLibrary.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// Failure messages show a QString's text instead of its bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// A main window over the fake card library. Exceptions that reach the
// window's guard are recorded instead of opening a modal box.
class WindowTest : public ::testing::Test {
protected:
    FakeCardLibrary fake{3};
    QStringList shownErrors;
    std::unique_ptr<QtMainWindow> form;

    void CreateForm()
    {
        form = std::make_unique<QtMainWindow>(fake, [this](const QString &message) { shownErrors << message; });
    }

    void TearDown() override
    {
        form.reset();
        ReleaseCardData();
    }

    // The log view's text as the card's log holds it (UTF-8, CR LF).
    std::string ViewText() const
    {
        return form->LogMemo->toPlainText().replace(u'\n', QStringLiteral("\r\n")).toStdString();
    }
};
