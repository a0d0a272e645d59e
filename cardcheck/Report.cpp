#include "cardcheck/Report.h"

#include "cardcheck/JsonWriter.h"
#include "cardcheck/QuickChecks.h"
#include "cardcheck/TextEscape.h"

#include <algorithm>

namespace {

std::string_view VerdictColour(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass: return "\x1b[32m";
    case Verdict::Fail: return "\x1b[1;31m";
    case Verdict::Skip: return "\x1b[33m";
    }
    return "";
}
constexpr std::string_view kColourOff = "\x1b[0m";

std::string_view ResultWord(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass: return "pass";
    case Verdict::Fail: return "fail";
    case Verdict::Skip: return "skip";
    }
    return "fail";
}

// "identifier: 0x8080, name: Simulated watchdog card 0"
std::string FiguresText(const std::vector<Figure> &figures)
{
    std::string text;
    for (const Figure &figure : figures)
        text += (text.empty() ? "" : ", ") + figure.name + ": " + figure.text;
    return text;
}

// The text after the verdict: the reason, then the figures in brackets.
std::string Details(const CheckResult &result)
{
    const std::string figures = FiguresText(result.figures);
    if (result.reason.empty())
        return figures;
    return figures.empty() ? result.reason : result.reason + " (" + figures + ")";
}

std::optional<std::string> IdentifierOf(const CardIdentity &identity)
{
    if (identity.failedQuery == "QueryCardID")
        return std::nullopt;
    return IdentifierText(identity.id);
}

std::optional<std::string> NameOf(const CardIdentity &identity)
{
    if (identity.status != 0)
        return std::nullopt;
    return identity.name;
}

void OptionalString(JsonWriter &json, const std::optional<std::string> &text)
{
    if (text)
        json.String(*text);
    else
        json.Null();
}

// The members every card's object starts with: index, identifier and name
// (null where the library could not tell).
void CardMembers(JsonWriter &json, int32_t index, const CardIdentity &identity)
{
    json.Key("index").Integer(index);
    json.Key("identifier");
    OptionalString(json, IdentifierOf(identity));
    json.Key("name");
    OptionalString(json, NameOf(identity));
}

} // namespace

ReportCounts CountResults(const std::vector<CardReport> &reports)
{
    ReportCounts counts;
    counts.cards = reports.size();
    for (const CardReport &report : reports)
        for (const CheckResult &result : report.results)
            ++(result.verdict == Verdict::Pass   ? counts.passed
               : result.verdict == Verdict::Fail ? counts.failed
                                                 : counts.skipped);
    return counts;
}

std::string SummaryLine(const ReportCounts &counts)
{
    return std::to_string(counts.cards) + (counts.cards == 1 ? " card, " : " cards, ") +
           std::to_string(counts.Checks()) + (counts.Checks() == 1 ? " check: " : " checks: ") +
           std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed, " +
           std::to_string(counts.skipped) + " skipped";
}

void WriteText(std::ostream &out, const std::vector<CardReport> &reports, bool colour)
{
    size_t indexWidth = 1;
    for (const CardReport &report : reports)
        indexWidth = std::max(indexWidth, std::to_string(report.index).size());
    size_t nameWidth = 0;
    for (const CheckInfo &check : kChecks)
        nameWidth = std::max(nameWidth, check.name.size());

    for (const CardReport &report : reports) {
        const std::string index = std::to_string(report.index);
        for (const CheckResult &result : report.results) {
            const std::string_view name = Check(result.check).name;
            out << "card " << index << std::string(indexWidth - index.size() + 2, ' ') << name
                << std::string(nameWidth - name.size() + 2, ' ');
            if (colour)
                out << VerdictColour(result.verdict) << VerdictText(result.verdict) << kColourOff;
            else
                out << VerdictText(result.verdict);
            const std::string details = Details(result);
            if (!details.empty())
                out << "  " << PrintableText(details);
            out << '\n';
        }
    }
    out << SummaryLine(CountResults(reports)) << '\n';
}

void WriteTap(std::ostream &out, const std::vector<CardReport> &reports)
{
    const ReportCounts counts = CountResults(reports);
    out << "TAP version 14\n1.." << counts.Checks() << '\n';
    size_t number = 0;
    for (const CardReport &report : reports) {
        for (const CheckResult &result : report.results) {
            const std::string description =
                "card " + std::to_string(report.index) + " " + std::string(Check(result.check).name);
            out << (result.verdict == Verdict::Fail ? "not ok " : "ok ") << ++number << " - " << description;
            if (result.verdict == Verdict::Skip) {
                out << " # SKIP " << TapText(result.reason) << '\n';
                continue;
            }
            if (result.verdict == Verdict::Pass) {
                const std::string figures = FiguresText(result.figures);
                out << (figures.empty() ? "" : " # " + TapText(figures)) << '\n';
                continue;
            }
            out << "\n  ---\n  message: " << JsonQuoted(result.reason) << "\n  severity: fail\n";
            if (!result.figures.empty()) {
                out << "  data:\n";
                for (const Figure &figure : result.figures)
                    out << "    " << JsonQuoted(figure.name) << ": " << JsonQuoted(figure.text) << '\n';
            }
            out << "  ...\n";
        }
    }
    out << "# " << SummaryLine(counts) << '\n';
}

void WriteJson(std::ostream &out, const std::vector<CardReport> &reports, bool interrupted)
{
    const ReportCounts counts = CountResults(reports);
    JsonWriter json(out);
    json.BeginObject();
    json.Key("program").String(kProgramName);
    json.Key("version").String(ProgramVersion());
    json.Key("passed").Bool(counts.failed == 0 && !interrupted);
    json.Key("interrupted").Bool(interrupted);
    json.Key("summary").BeginObject();
    json.Key("cards").Integer(int64_t(counts.cards));
    json.Key("checks").Integer(int64_t(counts.Checks()));
    json.Key("passed").Integer(int64_t(counts.passed));
    json.Key("failed").Integer(int64_t(counts.failed));
    json.Key("skipped").Integer(int64_t(counts.skipped));
    json.EndObject();
    json.Key("cards").BeginArray();
    for (const CardReport &report : reports) {
        json.BeginObject();
        CardMembers(json, report.index, report.identity);
        json.Key("checks").BeginArray();
        for (const CheckResult &result : report.results) {
            json.BeginObject();
            json.Key("name").String(Check(result.check).name);
            json.Key("result").String(ResultWord(result.verdict));
            json.Key("reason");
            OptionalString(json, result.reason.empty() ? std::nullopt : std::optional(result.reason));
            json.Key("figures").BeginArray();
            for (const Figure &figure : result.figures) {
                json.BeginObject();
                json.Key("name").String(figure.name);
                json.Key("text").String(figure.text);
                if (figure.value)
                    json.Key("value").Number(*figure.value);
                if (!figure.unit.empty())
                    json.Key("unit").String(figure.unit);
                json.EndObject();
            }
            json.EndArray();
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

void WriteCardList(std::ostream &out, const std::vector<ListedCard> &cards, OutputFormat format)
{
    if (format == OutputFormat::Json) {
        JsonWriter json(out);
        json.BeginObject();
        json.Key("cards").BeginArray();
        for (const ListedCard &card : cards) {
            json.BeginObject();
            CardMembers(json, card.index, card.identity);
            json.Key("error");
            OptionalString(
                json, card.identity.status == 0
                          ? std::nullopt
                          : std::optional(StatusReason(card.identity.failedQuery, card.identity.status)));
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        return;
    }
    for (const ListedCard &card : cards) {
        out << "card " << card.index << ": ";
        if (card.identity.status != 0)
            out << CardErrorLine(card.identity.status, card.index) << " ("
                << StatusReason(card.identity.failedQuery, card.identity.status) << ")\n";
        else
            out << IdentifierText(card.identity.id) << "  " << PrintableText(card.identity.name) << '\n';
    }
}

void WriteReport(std::ostream &out, const std::vector<CardReport> &reports, OutputFormat format, bool colour,
                 bool interrupted)
{
    switch (format) {
    case OutputFormat::Text: return WriteText(out, reports, colour);
    case OutputFormat::Tap: return WriteTap(out, reports);
    case OutputFormat::Json: return WriteJson(out, reports, interrupted);
    }
}
