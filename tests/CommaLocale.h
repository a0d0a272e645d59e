#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

// Switches the C locale to one whose decimal point is a comma, and restores
// the previous locale afterwards. The build generates de_DE.UTF-8 in
// COMMA_LOCALE_DIR; without any comma locale the test is skipped.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = std::setlocale(LC_ALL, nullptr);
#if defined(_WIN32)
        for (const char *name : {"German_Germany.1252", "de-DE", "French_France.1252"}) {
#else
        setenv("LOCPATH", COMMA_LOCALE_DIR, 1);
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                                 "ru_RU.UTF-8", "nl_NL.UTF-8"}) {
#endif
            if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',')
                return;
        }
        std::setlocale(LC_ALL, saved_.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, saved_.c_str());
#if !defined(_WIN32)
        unsetenv("LOCPATH");
#endif
    }

private:
    std::string saved_;
};
