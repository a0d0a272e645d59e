#pragma once

#include "cards/CardTable.h"
#include "tests/FakeCardLibrary.h"
#include "app/MainUnit.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>

// A main window over the fake card library. Exceptions that reach the
// window's guard are recorded instead of opening a modal box.
class WindowTest : public ::testing::Test {
protected:
    FakeCardLibrary fake{3};
    QStringList shownErrors;
    std::unique_ptr<TMainForm> form;

    void CreateForm()
    {
        form = std::make_unique<TMainForm>(
            fake, [this](const QString &message) { shownErrors << message; });
    }

    void TearDown() override
    {
        form.reset();
        ReleaseCardData();
    }

    // The log view's text as the library's log would hold it.
    QString ViewText() const
    {
        return form->LogMemo->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    }
};
