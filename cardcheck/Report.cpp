/*
 * Writes the results of a run, or the list of cards, to a stream as plain text, TAP, JSON or JUnit
 * XML. WriteReport and WriteCardList pick the form from the settings; both use the same helpers
 * for headers, suites, card objects and the note on cards left out. CountResults supplies the
 * totals for the summaries, the TAP plan, the JUnit attributes and ExitStatus, so these agree with
 * each other. Text from the checks and the library is escaped for its format as it is written, not
 * earlier.
 */
#include "cardcheck/Report.h"

#include "cardcheck/QuickChecks.h"
#include "cardcheck/TextEscape.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kColourOff = "\x1b[0m";

// The signs outside ASCII that the program itself writes.
constexpr std::pair<std::string_view, std::string_view> kAsciiSigns[] = {
    {"\xC2\xB0", "deg"}, // °
    {"\xC2\xB1", "+/-"}, // ±
};

// With ascii set, "21.5 °C" becomes "21.5 degC"; otherwise the text passes through unchanged.
std::string Signs(std::string text, bool ascii)
{
    if (!ascii)
        return text;
    // The search goes on behind each replacement, so inserted text is not searched again.
    for (const auto &[sign, replacement] : kAsciiSigns)
        for (size_t at = 0; (at = text.find(sign, at)) != std::string::npos; at += replacement.size())
            text.replace(at, sign.size(), replacement);
    return text;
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
    // A result without a reason shows its figures alone, one without figures its reason alone, and
    // one with neither gives an empty string, which the writers test for.
    const std::string figures = FiguresText(result.figures);
    if (result.reason.empty())
        return figures;
    return figures.empty() ? result.reason : result.reason + " (" + figures + ")";
}

// Only a failed QueryCardID leaves the identifier unknown; after a failure of a later query it is
// still given.
std::optional<std::string> IdentifierOf(const CardIdentity &identity)
{
    if (identity.failedQuery == "QueryCardID")
        return std::nullopt;
    return IdentifierText(identity.id);
}

// Stricter than IdentifierOf: any failed query leaves the card without a name.
std::optional<std::string> NameOf(const CardIdentity &identity)
{
    if (identity.status != 0)
        return std::nullopt;
    return identity.name;
}

// An absent text becomes null, so readers can tell it from an empty one.
Json OptionalString(const std::optional<std::string> &text, bool ascii)
{
    return text ? Json(Signs(*text, ascii)) : Json(nullptr);
}

// The members every card's object starts with: index, identifier and name
// (null where the library could not tell).
Json CardObject(int32_t index, const CardIdentity &identity, bool ascii)
{
    // The JSON library makes an object of a list of pairs that each begin with a string. Its
    // ordered variant keeps the members in this order.
    return Json{{"index", index},
                {"identifier", OptionalString(IdentifierOf(identity), ascii)},
                {"name", OptionalString(NameOf(identity), ascii)}};
}

void WriteJsonDocument(std::ostream &out, const Json &document)
{
    // Card names are the library's bytes: malformed UTF-8 becomes U+FFFD.
    out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

std::optional<std::string> LeftOutLine(const ReportSettings &settings)
{
    if (settings.cardsLeftOut <= 0)
        return std::nullopt;
    return CardsLeftOutText(settings.cardsReported, settings.cardsLeftOut);
}

// One line per check in aligned columns, then the summary. The widths are measured first, because
// the padding of the first line already depends on the longest entry.
void WriteText(std::ostream &out, const std::vector<CardReport> &reports, const ReportSettings &settings)
{
    size_t indexWidth = 1;
    for (const CardReport &report : reports)
        indexWidth = std::max(indexWidth, std::to_string(report.index).size());
    // Measured over the whole table rather than the checks that ran, so the columns stay put
    // whichever checks are selected.
    size_t nameWidth = 0;
    for (const CheckInfo &check : kChecks)
        nameWidth = std::max(nameWidth, check.name.size());

    for (const CardReport &report : reports) {
        const std::string index = std::to_string(report.index);
        for (const CheckResult &result : report.results) {
            const std::string_view name = Check(result.check).name;
            const VerdictInfo &verdict = VerdictOf(result.verdict);
            // Two spaces beyond the widest entry: with cards 0 and 10 the width is 2, so "0" is
            // followed by three spaces and "10" by two. Since the widths are maxima, the unsigned
            // subtractions cannot wrap.
            out << "card " << index << std::string(indexWidth - index.size() + 2, ' ') << name
                << std::string(nameWidth - name.size() + 2, ' ');
            if (settings.colour)
                out << verdict.colour << verdict.word << kColourOff;
            else
                out << verdict.word;
            const std::string details = Details(result);
            // Without this test a result with no details would end in trailing spaces.
            if (!details.empty())
                out << "  " << Signs(PrintableText(details), settings.asciiSigns);
            out << '\n';
        }
    }
    out << SummaryLine(CountResults(reports)) << '\n';
    if (const auto leftOut = LeftOutLine(settings))
        out << *leftOut << '\n';
}

// The TAP document's start: the version, the plan of `points` test points,
// and the cards left out as a comment.
void WriteTapHeader(std::ostream &out, size_t points, const ReportSettings &settings)
{
    // The plan stands before the points, so callers must know the number in advance and then write
    // exactly that many.
    out << "TAP version 14\n1.." << points << '\n';
    if (const auto leftOut = LeftOutLine(settings))
        out << "# " << TapText(*leftOut) << '\n';
}

// A YAML block for a test point that is not ok: its message, severity and figures.
void WriteTapBlock(std::ostream &out, Verdict verdict, const std::string &message,
                   const std::vector<Figure> &figures, bool ascii)
{
    // The block is indented by two spaces, which ties it to the test point above it. Message and
    // figures are written as JSON strings, which YAML reads as quoted scalars, so a colon or # in
    // them does no harm.
    out << "  ---\n  message: " << JsonQuoted(Signs(message, ascii))
        << "\n  severity: " << VerdictOf(verdict).result << '\n';
    // An empty "data:" would read as null, so it is left out when there are no figures.
    if (!figures.empty()) {
        out << "  data:\n";
        for (const Figure &figure : figures)
            out << "    " << JsonQuoted(Signs(figure.name, ascii)) << ": "
                << JsonQuoted(Signs(figure.text, ascii)) << '\n';
    }
    out << "  ...\n";
}

// Ends a JSON document with the cards the library reports, those left out
// and the cards' objects, and writes it.
void WriteJsonWithCards(std::ostream &out, Json document, const ReportSettings &settings, Json cards)
{
    // Added after whatever the caller put into the document, so the long list of cards comes last
    // in the output.
    document["cards_reported"] = settings.cardsReported;
    document["cards_left_out"] = settings.cardsLeftOut;
    document["cards"] = std::move(cards);
    WriteJsonDocument(out, document);
}

void WriteTap(std::ostream &out, const std::vector<CardReport> &reports, const ReportSettings &settings)
{
    const ReportCounts counts = CountResults(reports);
    WriteTapHeader(out, counts.Checks(), settings);
    // Runs on across the cards: TAP numbers its points through the whole document, from 1 to the
    // plan's total.
    size_t number = 0;
    for (const CardReport &report : reports) {
        for (const CheckResult &result : report.results) {
            const VerdictInfo &verdict = VerdictOf(result.verdict);
            out << (verdict.tapOk ? "ok " : "not ok ") << ++number << " - card " << report.index << " "
                << Check(result.check).name;
            // Must be asked before tapOk: a skipped point needs the SKIP directive with its
            // reason, where a passed one gets its figures as a comment.
            if (result.verdict == Verdict::Skip) {
                out << " # SKIP " << TapText(Signs(result.reason, settings.asciiSigns)) << '\n';
            } else if (verdict.tapOk) {
                const std::string figures = FiguresText(result.figures);
                out << (figures.empty() ? "" : " # " + TapText(Signs(figures, settings.asciiSigns))) << '\n';
            } else {
                out << '\n';
                // Takes reason and figures separately instead of Details, since the block has a
                // place for each.
                WriteTapBlock(out, result.verdict, result.reason, result.figures, settings.asciiSigns);
            }
        }
    }
    out << "# " << SummaryLine(counts) << '\n';
}

// Builds the whole document in memory from the inside out, figures into checks into cards, and
// writes it in one go at the end.
void WriteJson(std::ostream &out, const std::vector<CardReport> &reports, const ReportSettings &settings)
{
    const ReportCounts counts = CountResults(reports);
    const bool ascii = settings.asciiSigns;
    Json cards = Json::array();
    for (const CardReport &report : reports) {
        Json checks = Json::array();
        for (const CheckResult &result : report.results) {
            Json figures = Json::array();
            for (const Figure &figure : result.figures) {
                Json member{{"name", Signs(figure.name, ascii)}, {"text", Signs(figure.text, ascii)}};
                // A figure that is only text, such as a name, has no "value" member at all; null
                // is kept for a number that is not finite.
                if (figure.value)
                    member["value"] = *figure.value; // null when not finite
                if (!figure.unit.empty())
                    member["unit"] = Signs(std::string(figure.unit), ascii);
                figures.push_back(std::move(member));
            }
            // The reason is null for a result that has none, rather than an empty string. Here the
            // verdict appears as its result word, not as the word of the text report.
            checks.push_back(
                {{"name", Check(result.check).name},
                 {"result", VerdictOf(result.verdict).result},
                 {"reason",
                  OptionalString(result.reason.empty() ? std::nullopt : std::optional(result.reason), ascii)},
                 {"figures", std::move(figures)}});
        }
        Json card = CardObject(report.index, report.identity, ascii);
        card["checks"] = std::move(checks);
        cards.push_back(std::move(card));
    }
    // "passed" asks for more than the exit status: a run that was interrupted is not passed even
    // if all checks made until then were. Skipped checks do not prevent it, failed and
    // inconclusive ones do.
    WriteJsonWithCards(out,
                       Json{{"program", kProgramName},
                            {"version", ProgramVersion()},
                            {"passed", ExitStatus(counts) == kExitPassed && !settings.interrupted},
                            {"interrupted", settings.interrupted},
                            {"summary",
                             {{"cards", counts.cards},
                              {"checks", counts.Checks()},
                              {"passed", counts.passed},
                              {"failed", counts.failed},
                              {"inconclusive", counts.inconclusive},
                              {"skipped", counts.skipped}}}},
                       settings, std::move(cards));
}

// JUnit XML, as Jenkins, GitLab and most dashboards read it: a test suite
// per card, a test case per check. A failure is a <failure>; an inconclusive
// check an <error>, which the readers count as not passed without blaming
// the card (a station retries it); a skip <skipped>.
struct JunitCounts {
    size_t tests = 0, failures = 0, errors = 0, skipped = 0;
};

// The place where inconclusive turns into JUnit's errors. The values follow the order of the
// fields in JunitCounts, all of the same type, so a swap would go unnoticed by the compiler.
JunitCounts JunitCountsOf(const ReportCounts &counts)
{
    return {counts.Checks(), counts.failed, counts.inconclusive, counts.skipped};
}

std::string JunitCountAttributes(const JunitCounts &counts)
{
    return "tests=\"" + std::to_string(counts.tests) + "\" failures=\"" + std::to_string(counts.failures) +
           "\" errors=\"" + std::to_string(counts.errors) + "\" skipped=\"" + std::to_string(counts.skipped) +
           "\"";
}

// Only the value is escaped; the name goes out as it is and has to be plain text such as the
// literals used below.
void WriteJunitProperty(std::ostream &out, std::string_view name, const std::string &value)
{
    out << "      <property name=\"" << name << "\" value=\"" << XmlText(value) << "\"/>\n";
}

// The test suite of one card: its properties, then `cases` writes its test cases.
void WriteJunitSuite(std::ostream &out, int32_t index, const CardIdentity &identity,
                     const JunitCounts &counts, const ReportSettings &settings,
                     const std::function<void()> &cases)
{
    out << "  <testsuite name=\"card " << index << "\" " << JunitCountAttributes(counts) << ">\n"
        << "    <properties>\n";
    // A property the library could not supply is left out, since an attribute has no null.
    if (const auto identifier = IdentifierOf(identity))
        WriteJunitProperty(out, "identifier", *identifier);
    if (const auto name = NameOf(identity))
        WriteJunitProperty(out, "name", *name);
    WriteJunitProperty(out, "program", std::string(kProgramName) + " " + std::string(ProgramVersion()));
    WriteJunitProperty(out, "cards_reported", std::to_string(settings.cardsReported));
    WriteJunitProperty(out, "cards_left_out", std::to_string(settings.cardsLeftOut));
    // Present only when true: a suite without this property belongs to a run that was not
    // interrupted.
    if (settings.interrupted)
        WriteJunitProperty(out, "interrupted", "true");
    out << "    </properties>\n";
    // Called once, before this function returns, so the callers' lambdas may capture their local
    // variables by reference.
    cases();
    out << "  </testsuite>\n";
}

void WriteJunitHeader(std::ostream &out, const JunitCounts &counts)
{
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"" << kProgramName << "\" " << JunitCountAttributes(counts) << ">\n";
}

// One test case: `classname` groups the card's checks as the readers show them.
void WriteJunitCase(std::ostream &out, int32_t card, std::string_view name, Verdict verdict,
                    const std::string &reason, const std::string &details)
{
    out << "    <testcase classname=\"" << kProgramName << ".card" << card << "\" name=\"" << name << "\"";
    // A pass with nothing to say is a single closed element; the other results need a body and the
    // end tag below.
    if (verdict == Verdict::Pass && details.empty()) {
        out << "/>\n";
        return;
    }
    out << ">\n";
    // A skip shows its reason alone. For a failure or an error, the message attribute holds the
    // reason and the element's body the details, which in a report are the reason with the figures
    // in brackets.
    switch (verdict) {
    case Verdict::Pass: out << "      <system-out>" << XmlText(details) << "</system-out>\n"; break;
    case Verdict::Skip: out << "      <skipped message=\"" << XmlText(reason) << "\"/>\n"; break;
    case Verdict::Fail:
        out << "      <failure type=\"fail\" message=\"" << XmlText(reason) << "\">" << XmlText(details)
            << "</failure>\n";
        break;
    case Verdict::Inconclusive:
        out << "      <error type=\"inconclusive\" message=\"" << XmlText(reason) << "\">" << XmlText(details)
            << "</error>\n";
        break;
    }
    out << "    </testcase>\n";
}

// The totals of the root element come first in the output, so all reports are counted before the
// first suite is written.
void WriteJunit(std::ostream &out, const std::vector<CardReport> &reports, const ReportSettings &settings)
{
    WriteJunitHeader(out, JunitCountsOf(CountResults(reports)));
    for (const CardReport &report : reports) {
        // Counts a list made of this one card, so a suite's numbers come from the same code as the
        // totals and add up to them.
        const JunitCounts counts = JunitCountsOf(CountResults({report}));
        WriteJunitSuite(out, report.index, report.identity, counts, settings, [&] {
            for (const CheckResult &result : report.results)
                WriteJunitCase(out, report.index, Check(result.check).name, result.verdict, result.reason,
                               Details(result));
        });
    }
    out << "</testsuites>\n";
}

// No text means the card answered its queries; the list writers use this to decide between listed
// and failed.
std::optional<std::string> CardError(const ListedCard &card)
{
    if (card.identity.status == 0)
        return std::nullopt;
    return StatusReason(card.identity.failedQuery, card.identity.status);
}

} // namespace

// Cards count even when they have no results; the checks are the results of all cards together.
ReportCounts CountResults(const std::vector<CardReport> &reports)
{
    ReportCounts counts;
    counts.cards = reports.size();
    for (const CardReport &report : reports)
        for (const CheckResult &result : report.results) {
            switch (result.verdict) {
            case Verdict::Pass: ++counts.passed; break;
            case Verdict::Fail: ++counts.failed; break;
            case Verdict::Inconclusive: ++counts.inconclusive; break;
            case Verdict::Skip: ++counts.skipped; break;
            }
        }
    return counts;
}

// A failure outweighs an inconclusive check: one failed and two inconclusive give kExitFailed, the
// two alone kExitInconclusive. Skipped checks have no influence, so a run of nothing but skips, or
// of no checks, gives kExitPassed.
int ExitStatus(const ReportCounts &counts)
{
    if (counts.failed > 0)
        return kExitFailed;
    return counts.inconclusive > 0 ? kExitInconclusive : kExitPassed;
}

// For example "1 card, 3 checks: 2 passed, 0 failed, 0 inconclusive, 1 skipped". Zero counts are
// written too, so the line keeps its shape.
std::string SummaryLine(const ReportCounts &counts)
{
    return std::to_string(counts.cards) + (counts.cards == 1 ? " card, " : " cards, ") +
           std::to_string(counts.Checks()) + (counts.Checks() == 1 ? " check: " : " checks: ") +
           std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed, " +
           std::to_string(counts.inconclusive) + " inconclusive, " + std::to_string(counts.skipped) +
           " skipped";
}

// The difference is the number of cards checked: 10 reported and 2 left out give "only the first
// 8". Expects leftOut to be at least 1, which LeftOutLine makes sure of.
std::string CardsLeftOutText(int32_t reported, int32_t leftOut)
{
    return "the card library reports " + std::to_string(reported) + " cards; " + std::to_string(leftOut) +
           (leftOut == 1 ? " was" : " were") + " left out: only the first " +
           std::to_string(reported - leftOut) + " are checked at once (check the others with --card)";
}

// Has no default, so a compiler that warns about unhandled enum values points here when a format
// is added.
void WriteReport(std::ostream &out, const std::vector<CardReport> &reports, const ReportSettings &settings)
{
    switch (settings.format) {
    case OutputFormat::Text: return WriteText(out, reports, settings);
    case OutputFormat::Tap: return WriteTap(out, reports, settings);
    case OutputFormat::Json: return WriteJson(out, reports, settings);
    case OutputFormat::Junit: return WriteJunit(out, reports, settings);
    }
}

// Lists the cards instead of checking them. The machine-readable forms keep the structure of the
// reports, so the same readers take both; a card whose query failed stays in the list with its
// error.
void WriteCardList(std::ostream &out, const std::vector<ListedCard> &cards, const ReportSettings &settings)
{
    const bool ascii = settings.asciiSigns;
    // Used by the text form only; the others pass the settings to their helpers, which put the
    // cards left out into a TAP comment, JSON members or JUnit properties.
    const auto leftOut = LeftOutLine(settings);
    switch (settings.format) {
    case OutputFormat::Junit: {
        // A test case per card: listed, or failed where a query failed.
        JunitCounts counts;
        // A separate pass for the totals, because the root element is written ahead of the suites.
        // The has_value result counts as 0 or 1.
        for (const ListedCard &card : cards) {
            ++counts.tests;
            counts.failures += CardError(card).has_value();
        }
        WriteJunitHeader(out, counts);
        for (const ListedCard &card : cards) {
            const auto error = CardError(card);
            // Each suite holds exactly one test, named "list", so its own counts are one test and
            // no or one failure.
            WriteJunitSuite(out, card.index, card.identity, {1, error ? 1u : 0u, 0, 0}, settings, [&] {
                // A failed card passes empty details, so its failure element has the message and
                // no body; a listed one shows identifier and name as its output.
                WriteJunitCase(out, card.index, "list", error ? Verdict::Fail : Verdict::Pass,
                               error.value_or(std::string()),
                               error ? std::string()
                                     : IdentifierText(card.identity.id) + "  " + card.identity.name);
            });
        }
        out << "</testsuites>\n";
        return;
    }
    case OutputFormat::Json: {
        Json list = Json::array();
        for (const ListedCard &card : cards) {
            Json object = CardObject(card.index, card.identity, ascii);
            // Present for every card, null where the queries succeeded, so readers need not test
            // whether the member exists.
            object["error"] = OptionalString(CardError(card), ascii);
            list.push_back(std::move(object));
        }
        // Starts from an empty object: unlike a report, the list has no program, version or
        // summary members.
        WriteJsonWithCards(out, Json::object(), settings, std::move(list));
        return;
    }
    case OutputFormat::Tap: {
        // One test point per card, so the plan is simply the length of the list.
        WriteTapHeader(out, cards.size(), settings);
        size_t number = 0;
        for (const ListedCard &card : cards) {
            const auto error = CardError(card);
            out << (error ? "not ok " : "ok ") << ++number << " - card " << card.index;
            if (!error) {
                // A listed card is complete with this comment; the continue keeps it from getting
                // the block meant for failed ones.
                out << " # " << IdentifierText(card.identity.id) << " "
                    << TapText(Signs(card.identity.name, ascii)) << '\n';
                continue;
            }
            out << '\n';
            WriteTapBlock(out, Verdict::Fail, *error, {}, ascii);
        }
        return;
    }
    case OutputFormat::Text:
        for (const ListedCard &card : cards) {
            out << "card " << card.index << ": ";
            // A failed card shows the general line for its status and, in brackets, the query that
            // failed.
            if (const auto error = CardError(card))
                out << CardErrorLine(card.identity.status, card.index) << " (" << *error << ")\n";
            else
                out << IdentifierText(card.identity.id) << "  "
                    << Signs(PrintableText(card.identity.name), ascii) << '\n';
        }
        if (leftOut)
            out << *leftOut << '\n';
        return;
    }
}
