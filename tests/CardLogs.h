#pragma once

#include "cards/CardTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The card's log after its help text.
inline std::string LogAfterHelp(int32_t card)
{
    const std::string &log = CardData.at(size_t(card)).LogText;
    EXPECT_TRUE(log.starts_with(kCardHelpText)) << "card " << card;
    return log.substr(std::min(log.size(), kCardHelpText.size()));
}

// The card's log after its help text, split into its messages.
inline std::vector<std::string> Messages(int32_t card)
{
    const std::string log = LogAfterHelp(card);
    constexpr std::string_view kEnd = "\r\n\r\n";
    EXPECT_TRUE(log.empty() || log.ends_with(kEnd)) << log;
    std::vector<std::string> messages;
    for (size_t start = 0, end; (end = log.find(kEnd, start)) != std::string::npos; start = end + kEnd.size())
        messages.push_back(log.substr(start, end - start));
    return messages;
}
