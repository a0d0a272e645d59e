#pragma once

#include "app/MainWindow.h"

#include "app/CardLogView.h"
#include "form/FormLayout.h"
#include "form/FormTexts.h"
#include "tests/CardLogs.h"
#include "tests/FakeCardLibrary.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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
        form =
            std::make_unique<QtMainWindow>(fake, [this](const QString &message) { shownErrors << message; });
    }

    // The card's log as the form keeps it, and its messages after the help text.
    const std::string &CardLog(int32_t card) const
    {
        return form->Form().CardData().at(size_t(card)).LogText;
    }
    std::vector<std::string> Messages(int32_t card) const { return MessagesAfterHelp(CardLog(card)); }

    // The window's control with this name in the table.
    template <typename Widget = QWidget>
    Widget *Control(std::string_view name) const
    {
        const std::optional<size_t> row = FindFormControl(name);
        EXPECT_TRUE(row) << "no control " << name;
        return row ? qobject_cast<Widget *>(form->Controls[*row]) : nullptr;
    }

    // The log view's text as the card's log holds it (UTF-8, CR LF).
    std::string ViewText() const
    {
        return form->LogMemo->toPlainText().replace(u'\n', QStringLiteral("\r\n")).toStdString();
    }
};
