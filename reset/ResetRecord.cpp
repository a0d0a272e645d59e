/*
 * Writes the reset test's record as lines of text, reads such text back into a ResetRecord, and
 * names and finds the files that hold it. The writers and the parser share one format: Encoded
 * keeps spaces and line breaks out of text fields, so ParseRecord can split the text at '\n' and
 * LineReader can split a line at ' '. ParseRecord checks the first line, then the header lines in
 * fixed order, then event lines in whatever order they come, and gives up at the first line that
 * does not read. Event lines with a time also move lastAlive forward, which the verdict later
 * measures from. A change to a writer needs the same change in ReadHeaderLine or ReadEventLine.
 */
#include "reset/ResetRecord.h"

#include "reset/RecordFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// ParseRecord compares the whole first line with this, so a changed text makes every record
// written before it read as corrupt.
constexpr std::string_view kMagic = "halvoric-sample reset-test record 1";

// No heartbeat period nor write to the disk takes longer than this in a
// record the card check wrote.
constexpr std::chrono::nanoseconds kLongestPlausible = std::chrono::hours(1);

// Space is left out because it separates fields, and '%' because it starts an escape. The
// parameter is unsigned so that bytes from 0x80 up compare as large values and fail the '~' test,
// whatever the sign of char.
constexpr bool Plain(unsigned char c)
{
    return c > ' ' && c <= '~' && c != '%';
}

// A text field: "-" for none, a lone "-" encoded so that it stays itself.
std::string Encoded(std::string_view text)
{
    if (text.empty())
        return "-";
    if (text == "-")
        return "%2D";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (Plain(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            // High half first: a space, 0x20, becomes "%20".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

// Encoded writes upper-case digits only; lower case is accepted as well when reading.
std::optional<int> HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

// Undoes Encoded, and is strict about it: a raw byte that Encoded would have escaped makes the
// field unreadable instead of passing through. nullopt means unreadable, while "-" is a readable
// empty text.
std::optional<std::string> Decoded(std::string_view field)
{
    if (field == "-")
        return std::string();
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto byte = static_cast<unsigned char>(field[i]);
        if (byte != '%') {
            if (!Plain(byte))
                return std::nullopt;
            text += field[i];
            continue;
        }
        // Both digits must lie inside the field: in "%2" the size is 2 and i + 2 is 2, so it is
        // refused; in "%2D" the size is 3 and it passes.
        if (i + 2 >= field.size())
            return std::nullopt;
        const std::optional<int> high = HexDigit(field[i + 1]);
        const std::optional<int> low = HexDigit(field[i + 2]);
        if (!high || !low)
            return std::nullopt;
        text += char(*high << 4 | *low);
        // Skips the two digits; the loop's own ++i steps past the '%'.
        i += 2;
    }
    return text;
}

// to_chars without a precision gives the shortest text that reads back as the same double,
// independent of the locale, so a time-out survives the trip through the file unchanged. It writes
// no terminating zero, hence the string is built up to result.ptr.
std::string Number(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Number(int64_t value)
{
    return std::to_string(value);
}

std::string Times(const RecordTime &at)
{
    return Number(at.wallNs) + " " + Number(at.steadyNs);
}

// Reads a number only if it fills the whole field: "12" reads, while "12x", "+12" and an empty
// field do not. A value out of the type's range is refused too, as is a minus sign for an unsigned
// type.
template <typename Value>
std::optional<Value> Parsed(std::string_view field)
{
    Value value{};
    const char *end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, value);
    if (field.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    // from_chars accepts "inf" and "nan" for floating-point types; neither may reach the
    // comparisons made with time-outs later.
    if constexpr (std::is_floating_point_v<Value>)
        if (!std::isfinite(value))
            return std::nullopt;
    return value;
}

// Splits at every single space, so two spaces in a row give an empty field between them. Even an
// empty line gives one empty field, which is what lets Key() call front() without a check. The
// views point into the caller's text, which must outlive them.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t space = line.find(' ', start);
        // For the last field space is npos, and substr cuts the huge length down to the end of the
        // line.
        fields.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    return fields;
}

// Reads one line's fields after its key; any field that does not read makes
// the whole line unreadable.
class LineReader {
public:
    explicit LineReader(std::string_view line) : fields_(Fields(line)) {}

    std::string_view Key() const { return fields_.front(); }
    // The line has exactly `count` fields after its key.
    bool Count(size_t count) const { return fields_.size() == count + 1; }

    template <typename Value>
    Value Next()
    {
        if (!ok_ || next_ >= fields_.size()) {
            ok_ = false;
            return Value{};
        }
        const std::string_view field = fields_[next_++];
        if constexpr (std::is_same_v<Value, std::string>) {
            const std::optional<std::string> text = Decoded(field);
            ok_ = ok_ && text.has_value();
            return text.value_or(std::string());
        } else {
            const std::optional<Value> value = Parsed<Value>(field);
            ok_ = ok_ && value.has_value();
            return value.value_or(Value{});
        }
    }
    // The two reads are separate statements because their order matters: wall time first, as Times
    // writes it.
    RecordTime Time()
    {
        RecordTime at;
        at.wallNs = Next<int64_t>();
        at.steadyNs = Next<int64_t>();
        return at;
    }
    // True only when every field has been used as well, so a line with an extra field is refused
    // like one with a missing field.
    bool Ok() const { return ok_ && next_ == fields_.size(); }

private:
    std::vector<std::string_view> fields_;
    size_t next_ = 1;
    bool ok_ = true;
};

// The order HeaderText writes and ParseRecord demands. A new header line needs an entry here, a
// branch in ReadHeaderLine and its text at the same place in HeaderText.
constexpr std::string_view kHeaderKeys[] = {"device",  "card",      "flags",     "boot",
                                            "timeout", "tolerance", "heartbeat", "created"};

RecordReading Problem(RecordProblem problem, std::string message)
{
    return {std::nullopt, problem, std::move(message)};
}

// Keeps the moment with the greatest steady time, so a line out of order cannot move lastAlive
// back. The wall time is taken along and never compared, since that clock may be stepped. On equal
// steady times the later line wins.
void Alive(ResetRecord &record, const RecordTime &at)
{
    if (at.steadyNs >= record.lastAlive.steadyNs)
        record.lastAlive = at;
}

// One header line into the header; false when it does not read.
bool ReadHeaderLine(LineReader &line, RecordHeader &header)
{
    const std::string_view key = line.Key();
    if (key == "device") {
        header.device = line.Next<std::string>();
    } else if (key == "card") {
        header.card = line.Next<std::string>();
    } else if (key == "flags") {
        header.flags = line.Next<uint32_t>();
    } else if (key == "boot") {
        header.boot.id = line.Next<std::string>();
        header.boot.wallNs = line.Next<int64_t>();
    } else if (key == "timeout") {
        header.timeoutMs = line.Next<double>();
    } else if (key == "tolerance") {
        header.tolerancePercent = line.Next<double>();
    } else if (key == "heartbeat") {
        header.heartbeat = std::chrono::nanoseconds(line.Next<int64_t>());
    } else if (key == "created") {
        header.created = line.Time();
    }
    return line.Ok();
}

// One line after the header into the record; false when it does not read.
bool ReadEventLine(LineReader &line, ResetRecord &record)
{
    const std::string_view key = line.Key();
    if (key == "starting") {
        record.starting = line.Time();
        Alive(record, *record.starting);
    } else if (key == "started") {
        record.started = line.Time();
        Alive(record, *record.started);
    } else if (key == "armed") {
        const double timeout = line.Next<double>();
        const RecordTime at = line.Time();
        // Also catches a field that did not read, which Next gives as 0.0. Nothing is stored
        // before this test.
        if (!(timeout > 0.0))
            return false;
        record.armedTimeoutMs = timeout;
        record.armed = at;
        Alive(record, at);
    } else if (key == "pet") {
        RecordedPet pet;
        pet.number = line.Next<uint32_t>();
        pet.wallNs = line.Next<int64_t>();
        pet.beginNs = line.Next<int64_t>();
        pet.endNs = line.Next<int64_t>();
        if (pet.endNs < pet.beginNs)
            return false;
        record.pets.push_back(pet);
        // The pet's call had returned by endNs, so the machine was still running at that moment.
        Alive(record, {pet.wallNs, pet.endNs});
    } else if (key == "beat") {
        const RecordTime at = line.Time();
        const auto slack = std::chrono::nanoseconds(line.Next<int64_t>());
        // Together with the same limit on the header's heartbeat this keeps HeartbeatGap small: at
        // most one hour plus twice one hour, far from overflowing.
        if (slack.count() < 0 || slack > kLongestPlausible)
            return false;
        record.writeSlack = std::max(record.writeSlack, slack);
        ++record.beats;
        Alive(record, at);
    } else if (key == "end") {
        const RecordTime at = line.Time();
        record.ended = line.Next<std::string>();
        Alive(record, at);
    } else if (key == "crashed") {
        // This line carries no time, so lastAlive stays as it was.
        record.crashed = true;
    } else {
        return false;
    }
    return line.Ok();
}

} // namespace

// The lines after the first must follow kHeaderKeys. The cast of the heartbeat's count picks the
// int64_t overload of Number, as the count's own type may differ and fit both overloads equally
// well.
std::string HeaderText(const RecordHeader &header)
{
    return std::string(kMagic) + "\n" +                                           //
           "device " + Encoded(header.device) + "\n" +                            //
           "card " + Encoded(header.card) + "\n" +                                //
           "flags " + std::to_string(header.flags) + "\n" +                       //
           "boot " + Encoded(header.boot.id) + " " + Number(header.boot.wallNs) + //
           "\ntimeout " + Number(header.timeoutMs) + "\n" +                       //
           "tolerance " + Number(header.tolerancePercent) + "\n" +                //
           "heartbeat " + Number(int64_t(header.heartbeat.count())) + "\n" +      //
           "created " + Times(header.created) + "\n";
}

std::string StartingLine(const RecordTime &at)
{
    return "starting " + Times(at) + "\n";
}

std::string StartedLine(const RecordTime &at)
{
    return "started " + Times(at) + "\n";
}

std::string ArmedLine(double timeoutMs, const RecordTime &at)
{
    return "armed " + Number(timeoutMs) + " " + Times(at) + "\n";
}

std::string PetLine(const RecordedPet &pet)
{
    // The pet's number goes through std::to_string because a uint32_t converts equally well to
    // both overloads of Number, which would be ambiguous.
    return "pet " + std::to_string(pet.number) + " " + Number(pet.wallNs) + " " + Number(pet.beginNs) + " " +
           Number(pet.endNs) + "\n";
}

std::string BeatLine(const RecordTime &at, std::chrono::nanoseconds slack)
{
    return "beat " + Times(at) + " " + Number(int64_t(slack.count())) + "\n";
}

std::string EndLine(const RecordTime &at, std::string_view reason)
{
    return "end " + Times(at) + " " + Encoded(reason) + "\n";
}

RecordReading ParseRecord(std::string_view text)
{
    // What follows the last line break is a write the restart cut short.
    const size_t lastBreak = text.rfind('\n');
    // Text without any line break becomes empty and is reported as truncated below.
    text = lastBreak == std::string_view::npos ? std::string_view() : text.substr(0, lastBreak + 1);

    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        // Always finds a break, since the text now ends in one.
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty())
        return Problem(RecordProblem::Truncated, "the record is empty");
    if (lines.front() != kMagic)
        return Problem(RecordProblem::Corrupt,
                       "the file is not a reset test record: its first line is not \"" + std::string(kMagic) +
                           "\"");

    ResetRecord record;
    const size_t headerLines = std::size(kHeaderKeys);
    for (size_t k = 0; k < headerLines; ++k) {
        const size_t number = k + 2; // counted from 1, after the first line
        // lines[0] is the first line, so header key k is at k + 1. With only the first line whole,
        // k is 0, 1 >= 1 holds, and the message names "device".
        if (k + 1 >= lines.size())
            return Problem(RecordProblem::Truncated,
                           "the record is truncated: it ends in its header, before \"" +
                               std::string(kHeaderKeys[k]) + "\"");
        LineReader line(lines[k + 1]);
        if (line.Key() != kHeaderKeys[k] || !ReadHeaderLine(line, record.header))
            return Problem(RecordProblem::Corrupt, "the record is corrupt: line " + std::to_string(number) +
                                                       " is not the header's \"" +
                                                       std::string(kHeaderKeys[k]) + "\" line");
    }
    const RecordHeader &header = record.header;
    // A zero or negative time-out, tolerance or heartbeat would leave the verdict nothing to
    // measure against.
    if (!(header.timeoutMs > 0.0) || !(header.tolerancePercent > 0.0) || header.heartbeat.count() <= 0 ||
        header.heartbeat > kLongestPlausible || header.device.empty())
        return Problem(RecordProblem::Corrupt, "the record is corrupt: its header holds an impossible value");
    // Gives a record without any event line a last moment too, and a floor that earlier steady
    // times cannot lower.
    record.lastAlive = header.created;

    // Starts at index 9, the tenth line, after the first line and the eight header lines.
    for (size_t k = headerLines + 1; k < lines.size(); ++k) {
        LineReader line(lines[k]);
        if (!ReadEventLine(line, record))
            return Problem(RecordProblem::Corrupt,
                           "the record is corrupt: line " + std::to_string(k + 1) + " does not read");
    }
    return {std::move(record), RecordProblem::None, {}};
}

std::string RecordFileName(std::string_view device)
{
    // The path without its leading slashes, each slash as '-', anything else
    // outside letters, digits, '.' and '_' as %XX: unique and safe as a name.
    while (!device.empty() && device.front() == '/')
        device.remove_prefix(1);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (const char c : device) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/') {
            // A '-' in the path itself is escaped below, so the two stay apart: "/dev/a/b" gives
            // "dev-a-b" and "/dev/a-b" gives "dev-a%2Db".
            name += '-';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '_') {
            name += c;
        } else {
            name += '%';
            name += kHex[byte >> 4];
            name += kHex[byte & 0xF];
        }
    }
    // A leading '.' would make a hidden file on Unix-like systems.
    if (!name.empty() && name.front() == '.')
        name.replace(0, 1, "%2E");
    return name + std::string(kRecordFileSuffix);
}

std::filesystem::path RecordDirectory()
{
    return StateHome() / "halvoric-sample";
}

std::vector<std::filesystem::path> RecordFiles(const std::filesystem::path &directory)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // extension() returns the name from its last dot on, so the comparison works only while the
    // suffix starts with its one and only dot.
    const std::filesystem::path suffix(kRecordFileSuffix);
    // With the error code, a directory that cannot be opened gives an end iterator instead of an
    // exception, and so an empty list.
    for (const auto &entry : std::filesystem::directory_iterator(directory, error))
        if (entry.path().extension() == suffix)
            files.push_back(entry.path());
    // Directory iteration has no specified order; sorting gives callers the same list each time.
    std::sort(files.begin(), files.end());
    return files;
}
