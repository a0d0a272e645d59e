#include "sim/Scenario.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Decimal or 0x hexadecimal, with a minus sign only where `min` is negative.
std::optional<int64_t> ParseNumber(std::string_view text, int64_t min, int64_t max)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        if (min >= 0)
            return std::nullopt;
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (magnitude > uint64_t{1} << 32)
        return std::nullopt;
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A name with \xHH (any byte but zero) and \\ escapes.
std::optional<std::string> UnescapeName(std::string_view text, std::string &why)
{
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            name += '\\';
            ++i;
            continue;
        }
        const int high = i + 3 < text.size() && text[i + 1] == 'x' ? HexDigit(text[i + 2]) : -1;
        const int low = high >= 0 ? HexDigit(text[i + 3]) : -1;
        if (low < 0) {
            why = "a backslash must start \\xHH (two hex digits) or \\\\";
            return std::nullopt;
        }
        if (high == 0 && low == 0) {
            why = "a name cannot hold a zero byte";
            return std::nullopt;
        }
        name += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return name;
}

struct CardItem {
    int card;
    std::string_view field;
    std::string_view value;
    std::string context; // names the item in error messages
};

} // namespace

Scenario DefaultScenario(int cardCount)
{
    Scenario scenario;
    for (int k = 0; k < cardCount; ++k) {
        SimulatedCardSetup card;
        card.id = 0x8080u + static_cast<uint32_t>(k);
        card.name = "Simulated watchdog card " + std::to_string(k);
        scenario.cards.push_back(std::move(card));
    }
    return scenario;
}

std::optional<Scenario> ParseScenario(std::string_view text, std::string &error)
{
    std::optional<int> cardCount;
    std::vector<CardItem> cardItems;
    const auto fail = [&error](const std::string &context, const std::string &why) {
        error = context + ": " + why;
        return std::nullopt;
    };

    int itemNumber = 0;
    for (size_t start = 0; start <= text.size(); ++itemNumber) {
        const size_t end = std::min(text.find(';', start), text.size());
        const std::string_view item = Trim(text.substr(start, end - start));
        start = end + 1;
        if (item.empty())
            continue;

        const std::string context = "item " + std::to_string(itemNumber + 1) + " \"" + std::string(item) + "\"";
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            return fail(context, "expected key=value");
        const std::string_view key = Trim(item.substr(0, equals));
        const std::string_view value = item.substr(equals + 1);

        if (key == "cards") {
            if (cardCount)
                return fail(context, "cards is given twice");
            const auto count = ParseNumber(Trim(value), 0, kMaxSimulatedCards);
            if (!count)
                return fail(context, "the number of cards must be a number from 0 to " +
                                         std::to_string(kMaxSimulatedCards));
            cardCount = static_cast<int>(*count);
            continue;
        }

        const size_t dot = key.find('.');
        const std::string_view cardPart = key.substr(0, dot);
        int card = -1;
        if (dot != std::string_view::npos && cardPart.size() > 4 && cardPart.starts_with("card")) {
            const std::string_view digits = cardPart.substr(4);
            const auto [last, status] = std::from_chars(digits.data(), digits.data() + digits.size(), card);
            if (status != std::errc() || last != digits.data() + digits.size())
                card = -1;
        }
        if (card < 0)
            return fail(context, "unknown key \"" + std::string(key) + "\" (expected cards or cardN.FIELD)");
        cardItems.push_back({card, key.substr(dot + 1), value, context});
    }

    Scenario scenario = DefaultScenario(cardCount.value_or(kDefaultCardCount));
    std::set<std::pair<int, std::string_view>> seen;
    for (const CardItem &item : cardItems) {
        if (item.card >= static_cast<int>(scenario.cards.size()))
            return fail(item.context, "there is no card " + std::to_string(item.card) + " (cards=" +
                                          std::to_string(scenario.cards.size()) + ")");
        if (!seen.emplace(item.card, item.field).second)
            return fail(item.context, "card" + std::to_string(item.card) + "." + std::string(item.field) +
                                          " is given twice");

        SimulatedCardSetup &setup = scenario.cards[static_cast<size_t>(item.card)];
        const std::string_view number = Trim(item.value);
        const auto unsigned32 = [&](uint32_t &target) {
            const auto value = ParseNumber(number, 0, UINT32_MAX);
            if (value)
                target = static_cast<uint32_t>(*value);
            return value.has_value();
        };
        const std::string notUnsigned = "\"" + std::string(number) + "\" is not a number from 0 to 4294967295";

        if (item.field == "name") {
            std::string why;
            auto name = UnescapeName(item.value, why);
            if (!name)
                return fail(item.context, why);
            setup.name = std::move(*name);
        } else if (item.field == "id") {
            if (!unsigned32(setup.id))
                return fail(item.context, notUnsigned);
        } else if (item.field == "idstatus") {
            if (!unsigned32(setup.idStatus))
                return fail(item.context, notUnsigned);
        } else if (item.field == "namestatus") {
            if (!unsigned32(setup.nameStatus))
                return fail(item.context, notUnsigned);
        } else if (item.field == "tempstatus") {
            if (!unsigned32(setup.tempStatus))
                return fail(item.context, notUnsigned);
        } else if (item.field == "namelen") {
            const auto length = ParseNumber(number, INT32_MIN, INT32_MAX);
            if (!length)
                return fail(item.context, "\"" + std::string(number) +
                                              "\" is not a number from -2147483648 to 2147483647");
            setup.reportedNameLength = static_cast<int32_t>(*length);
        } else if (item.field == "early") {
            uint32_t milliseconds = 0;
            if (!unsigned32(milliseconds))
                return fail(item.context, notUnsigned);
            setup.earlyTimeout = std::chrono::milliseconds(milliseconds);
        } else if (item.field == "late") {
            const auto milliseconds = ParseNumber(number, 0, kMaxLateMs);
            if (!milliseconds)
                return fail(item.context, "\"" + std::string(number) + "\" is not a number from 0 to " +
                                              std::to_string(kMaxLateMs));
            setup.lateBy = std::chrono::milliseconds(*milliseconds);
        } else if (item.field == "notimeout" || item.field == "noirq" || item.field == "noloopback") {
            const auto flag = ParseNumber(number, 0, 1);
            if (!flag)
                return fail(item.context, "\"" + std::string(number) + "\" is not 0 or 1");
            bool &target = item.field == "notimeout" ? setup.neverTimesOut
                           : item.field == "noirq"   ? setup.noIrq
                                                     : setup.noLoopback;
            target = *flag == 1;
        } else {
            return fail(item.context, "unknown field \"" + std::string(item.field) +
                                          "\" (expected id, name, idstatus, namestatus, namelen, "
                                          "tempstatus, early, late, notimeout, noirq or noloopback)");
        }
    }
    return scenario;
}
