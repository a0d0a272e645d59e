/*
 * Turns a semicolon-separated text of key=value items into a set of simulated cards and their
 * faults. ParseScenario works in two passes: the first splits the text, reads the card count and
 * collects the cardN items, and the second applies them to a default scenario of the right size,
 * so the count may stand anywhere. A table of fields drives the second pass: the kind of setter a
 * field holds decides how ApplyField reads the value. The first failure stops the parse with a
 * message that names the item.
 */
#include "sim/Scenario.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>
#include <variant>

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // The second search cannot fail, as a non-blank character has just been found.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Decimal or 0x hexadecimal, with a minus sign only where `min` is negative.
std::optional<int64_t> ParseNumber(std::string_view text, int64_t min, int64_t max)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        // A field whose range starts at 0 or above turns down the sign itself, so "-0" fails too.
        if (min >= 0)
            return std::nullopt;
        text.remove_prefix(1);
    }
    int base = 10;
    // At least one character must follow the prefix: a bare "0x" stays in base 10, stops at the x
    // and is refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The parse must reach the end of the text, so "12ms" fails instead of giving 12. An unsigned
    // parse takes no sign, which turns down "--5" and "0x-5".
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // Bounds the magnitude before the cast and the negation, which therefore cannot overflow. 2^32
    // is above each limit in the field table, so the range check below still decides.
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

// A name with \xHH (any byte but zero) and \\ escapes. The card library
// hands names over as zero-terminated text, so a zero byte, escaped or not
// (the parser also reads text that never was an environment variable), would
// cut the name short.
std::optional<std::string> UnescapeName(std::string_view text, std::string &why)
{
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            why = "a name cannot hold a zero byte";
            return std::nullopt;
        }
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            name += '\\';
            ++i;
            continue;
        }
        // Reads the two digits only if both lie inside the text. A missing x, a short escape or a
        // bad first digit leaves low at -1, so the one test below covers them too.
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
        // \x41 gives 4 * 16 + 1 = 65, the letter A. Skipping 3 here and 1 in the loop passes the
        // four characters of the escape.
        name += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return name;
}

// "a number from 0 to 64", or "0 or 1" for a switch.
std::string RangeText(int64_t min, int64_t max)
{
    if (min == 0 && max == 1)
        return "0 or 1";
    return "a number from " + std::to_string(min) + " to " + std::to_string(max);
}

using SetNumber = void (*)(SimulatedCardSetup &, int64_t);
using SetText = void (*)(SimulatedCardSetup &, std::string);
// A number for one operation, the field's key naming it: cardN.FIELD.OPERATION.
using SetOperationNumber = void (*)(SimulatedCardSetup &, CardOperation, int64_t);
// An operation as the value.
using SetOperation = void (*)(SimulatedCardSetup &, CardOperation);

// One cardN.FIELD key: its name, the numbers it takes, what it sets. The name
// alone is text; the unknown-field message lists the fields in this order.
struct CardField {
    std::string_view name;
    int64_t min = 0;
    int64_t max = 0;
    // The alternative held is the field's kind: ApplyField picks its way of reading the value from
    // it, and min and max count only for the two kinds that take a number.
    std::variant<SetNumber, SetText, SetOperationNumber, SetOperation> set;

    bool NamesAnOperation() const { return std::holds_alternative<SetOperationNumber>(set); }
};

// Wrapping each lambda in its setter type picks the variant's alternative. The setters cast
// without checking, so min and max must stay inside the range of the member they fill.
constexpr CardField kCardFields[] = {
    {"id", 0, UINT32_MAX,
     SetNumber([](SimulatedCardSetup &card, int64_t value) { card.id = static_cast<uint32_t>(value); })},
    {"name", 0, 0, SetText([](SimulatedCardSetup &card, std::string name) { card.name = std::move(name); })},
    {"idstatus", 0, UINT32_MAX, SetNumber([](SimulatedCardSetup &card, int64_t value) {
         card.idStatus = static_cast<uint32_t>(value);
     })},
    {"namestatus", 0, UINT32_MAX, SetNumber([](SimulatedCardSetup &card, int64_t value) {
         card.nameStatus = static_cast<uint32_t>(value);
     })},
    {"namelen", INT32_MIN, INT32_MAX, SetNumber([](SimulatedCardSetup &card, int64_t value) {
         card.reportedNameLength = static_cast<int32_t>(value);
     })},
    {"tempstatus", 0, UINT32_MAX, SetNumber([](SimulatedCardSetup &card, int64_t value) {
         card.tempStatus = static_cast<uint32_t>(value);
     })},
    {"early", 0, UINT32_MAX, SetNumber([](SimulatedCardSetup &card, int64_t value) {
         card.earlyTimeout = std::chrono::milliseconds(value);
     })},
    {"late", 0, kMaxLateMs, SetNumber([](SimulatedCardSetup &card, int64_t value) {
         card.lateBy = std::chrono::milliseconds(value);
     })},
    {"notimeout", 0, 1,
     SetNumber([](SimulatedCardSetup &card, int64_t value) { card.neverTimesOut = value == 1; })},
    {"noirq", 0, 1, SetNumber([](SimulatedCardSetup &card, int64_t value) { card.noIrq = value == 1; })},
    {"noloopback", 0, 1,
     SetNumber([](SimulatedCardSetup &card, int64_t value) { card.noLoopback = value == 1; })},
    {"slow", 0, kMaxSlowMs,
     SetOperationNumber([](SimulatedCardSetup &card, CardOperation operation, int64_t value) {
         card.slowBy[static_cast<size_t>(operation)] = std::chrono::milliseconds(value);
     })},
    {"hang", 0, 0,
     SetOperation([](SimulatedCardSetup &card, CardOperation operation) { card.hangIn = operation; })},
};

std::string CardFieldList()
{
    std::string list;
    for (const CardField &field : kCardFields) {
        if (!list.empty())
            list += &field == &std::end(kCardFields)[-1] ? " or " : ", ";
        list += field.name;
        if (field.NamesAnOperation())
            list += ".OPERATION";
    }
    return list;
}

// Every operation but GetNumCards, the one that names no card.
std::optional<CardOperation> OperationOnACard(std::string_view name)
{
    // The position in the name table is taken as the enumerator's value, so both must keep the
    // same order. GetNumCards is turned down just like an unknown name.
    for (size_t k = 0; k < kCardOperationNames.size(); ++k)
        if (kCardOperationNames[k] == name && static_cast<CardOperation>(k) != CardOperation::GetNumCards)
            return static_cast<CardOperation>(k);
    return std::nullopt;
}

std::string OperationNotOnACard(std::string_view name)
{
    std::string why = "\"" + std::string(name) + "\" is not an operation on a card (expected ";
    for (size_t k = 0; k < kCardOperationNames.size(); ++k) {
        if (static_cast<CardOperation>(k) == CardOperation::GetNumCards)
            continue;
        why += kCardOperationNames[k];
        // Punctuation follows the position in the whole table, skipped entry included, so it comes
        // out right only while GetNumCards is not one of the last two names.
        why += k + 1 == kCardOperationNames.size()   ? ")"
               : k + 2 == kCardOperationNames.size() ? " or "
                                                     : ", ";
    }
    return why;
}

// Puts the item's value into the card's setup, or says why it cannot.
// `operationName` is what follows the field's name in the key.
std::optional<std::string> ApplyField(const CardField &field, std::string_view operationName,
                                      std::string_view value, SimulatedCardSetup &card)
{
    std::optional<CardOperation> operation;
    // Checked before the value, so a wrong operation in the key is what gets reported when both
    // are wrong.
    if (field.NamesAnOperation()) {
        operation = OperationOnACard(operationName);
        if (!operation)
            return OperationNotOnACard(operationName);
    }
    if (const auto *setOperation = std::get_if<SetOperation>(&field.set)) {
        const std::string_view name = Trim(value);
        const auto valueOperation = OperationOnACard(name);
        if (!valueOperation)
            return OperationNotOnACard(name);
        (*setOperation)(card, *valueOperation);
        return std::nullopt;
    }
    if (const auto *setText = std::get_if<SetText>(&field.set)) {
        std::string why;
        // The value goes in untrimmed: blanks after the equals sign belong to the name. Blanks at
        // the end went when the item was trimmed, and need \x20 to survive.
        auto text = UnescapeName(value, why);
        if (!text)
            return why;
        (*setText)(card, std::move(*text));
        return std::nullopt;
    }
    const std::string_view digits = Trim(value);
    const auto number = ParseNumber(digits, field.min, field.max);
    if (!number)
        return "\"" + std::string(digits) + "\" is not " + RangeText(field.min, field.max);
    // An operation is set here only for SetOperationNumber, and the text and operation kinds have
    // already returned, so neither std::get can throw.
    if (operation)
        std::get<SetOperationNumber>(field.set)(card, *operation, *number);
    else
        std::get<SetNumber>(field.set)(card, *number);
    return std::nullopt;
}

// A card item held back until the card count is known. Its views point into the text given to
// ParseScenario, so an item must not outlive that text.
struct CardItem {
    int card;
    std::string_view fieldName;     // the whole key after "cardN."
    std::string_view operationName; // after "FIELD." for a field that names an operation
    const CardField *field;         // null for an unknown field name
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
    // The bound includes text.size(), so empty text and a trailing semicolon just give one empty
    // item; after the last item, start is size + 1. Empty items are skipped yet still counted, so
    // in "cards=2;;x" the x is item 3. A semicolon always splits, so a name that holds one must
    // write it as \x3b.
    for (size_t start = 0; start <= text.size(); ++itemNumber) {
        const size_t end = std::min(text.find(';', start), text.size());
        const std::string_view item = Trim(text.substr(start, end - start));
        start = end + 1;
        if (item.empty())
            continue;

        const std::string context =
            "item " + std::to_string(itemNumber + 1) + " \"" + std::string(item) + "\"";
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            return fail(context, "expected key=value");
        const std::string_view key = Trim(item.substr(0, equals));
        // Only the first equals sign splits, so a name may contain more of them.
        const std::string_view value = item.substr(equals + 1);

        // The one key for the whole scenario; the card keys wait for it, as
        // they may stand before it.
        if (key == "cards") {
            if (cardCount)
                return fail(context, "cards is given twice");
            const auto count = ParseNumber(Trim(value), 0, kMaxSimulatedCards);
            if (!count)
                return fail(context, "the number of cards must be " + RangeText(0, kMaxSimulatedCards));
            cardCount = static_cast<int>(*count);
            continue;
        }

        const size_t dot = key.find('.');
        const std::string_view cardPart = key.substr(0, dot);
        int card = -1;
        if (dot != std::string_view::npos && cardPart.size() > 4 && cardPart.starts_with("card")) {
            const std::string_view digits = cardPart.substr(4);
            const auto [last, status] = std::from_chars(digits.data(), digits.data() + digits.size(), card);
            // Trailing characters, as in "card1x", or a number too large for int give -1. "card-1"
            // parses as -1 by itself, so these end in the same unknown-key error.
            if (status != std::errc() || last != digits.data() + digits.size())
                card = -1;
        }
        if (card < 0)
            return fail(context, "unknown key \"" + std::string(key) + "\" (expected cards or cardN.FIELD)");
        const std::string_view fieldName = key.substr(dot + 1);
        const size_t operationDot = fieldName.find('.');
        const std::string_view baseName = fieldName.substr(0, operationDot);
        const auto field =
            std::find_if(std::begin(kCardFields), std::end(kCardFields), [&](const CardField &f) {
                // The dot must fit the field's kind as well as its name: "slow" without an
                // operation and "id.WDGPet" both count as unknown fields.
                return f.name == baseName && f.NamesAnOperation() == (operationDot != std::string_view::npos);
            });
        const std::string_view operationName =
            operationDot == std::string_view::npos ? std::string_view() : fieldName.substr(operationDot + 1);
        // An unknown field is kept as null and reported in the second pass, after the check that
        // the card exists.
        cardItems.push_back({card, fieldName, operationName,
                             field != std::end(kCardFields) ? &*field : nullptr, value, context});
    }

    Scenario scenario = DefaultScenario(cardCount.value_or(kDefaultCardCount));
    std::set<std::pair<int, std::string_view>> seen;
    for (const CardItem &item : cardItems) {
        if (item.card >= static_cast<int>(scenario.cards.size()))
            return fail(item.context, "there is no card " + std::to_string(item.card) +
                                          " (cards=" + std::to_string(scenario.cards.size()) + ")");
        if (!item.field)
            return fail(item.context, "unknown field \"" + std::string(item.fieldName) + "\" (expected " +
                                          CardFieldList() + ")");
        // The key includes the operation, so slow.WDGPet and slow.WDGStop can stand side by side
        // for one card. The card is compared as a number, so card01.id repeats card1.id.
        if (!seen.emplace(item.card, item.fieldName).second)
            return fail(item.context, "card" + std::to_string(item.card) + "." + std::string(item.fieldName) +
                                          " is given twice");
        if (auto why = ApplyField(*item.field, item.operationName, item.value,
                                  scenario.cards[static_cast<size_t>(item.card)]))
            return fail(item.context, *why);
    }
    return scenario;
}
