#pragma once

#include "form/FormTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// A card's log after its help text.
inline std::string LogAfterHelp(std::string_view log)
{
    EXPECT_TRUE(log.starts_with(kCardHelpText)) << log;
    return std::string(log.substr(std::min(log.size(), kCardHelpText.size())));
}

// A card's log after its help text, split into its messages.
inline std::vector<std::string> MessagesAfterHelp(std::string_view log)
{
    const std::string rest = LogAfterHelp(log);
    EXPECT_TRUE(rest.empty() || rest.ends_with(kLogMessageEnd)) << rest;
    std::vector<std::string> messages;
    for (size_t start = 0, end; (end = rest.find(kLogMessageEnd, start)) != std::string::npos;
         start = end + kLogMessageEnd.size())
        messages.push_back(rest.substr(start, end - start));
    return messages;
}
