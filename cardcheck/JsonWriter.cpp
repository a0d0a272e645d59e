/*
 * Streams JSON straight to the output as the calls come, building no tree. Values and keys pass
 * through BeforeValue, which writes the comma and line break due, guided by the stack of open
 * levels and the flag a key leaves behind. BeginObject, Key("a"), Integer(1), EndObject gives a
 * brace, an indented "a": 1, and a brace on its own line.
 */
#include "cardcheck/JsonWriter.h"

#include "cardcheck/TextEscape.h"

#include <charconv>
#include <cmath>

void JsonWriter::NewLine()
{
    out_ << '\n' << std::string(2 * empty_.size(), ' ');
}

void JsonWriter::BeforeValue()
{
    // The key already wrote the comma and indentation, so its value stays on the key's line.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (empty_.empty())
        return;
    if (!empty_.back())
        out_ << ',';
    empty_.back() = false;
    NewLine();
}

JsonWriter &JsonWriter::Open(char bracket)
{
    // This must precede the push: the bracket is a value of the enclosing level.
    BeforeValue();
    out_ << bracket;
    empty_.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::Close(char bracket)
{
    const bool wasEmpty = empty_.back();
    // Popped before NewLine, so the closing bracket gets the outer level's indentation.
    empty_.pop_back();
    if (!wasEmpty)
        NewLine();
    out_ << bracket;
    if (empty_.empty())
        out_ << '\n';
    return *this;
}

JsonWriter &JsonWriter::BeginObject()
{
    return Open('{');
}
JsonWriter &JsonWriter::EndObject()
{
    return Close('}');
}
JsonWriter &JsonWriter::BeginArray()
{
    return Open('[');
}
JsonWriter &JsonWriter::EndArray()
{
    return Close(']');
}

JsonWriter &JsonWriter::Key(std::string_view key)
{
    BeforeValue();
    out_ << JsonQuoted(key) << ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter &JsonWriter::String(std::string_view text)
{
    BeforeValue();
    out_ << JsonQuoted(text);
    return *this;
}

JsonWriter &JsonWriter::Number(double value)
{
    // Tested before BeforeValue, since Null calls that itself and a second call would write a
    // stray separator.
    if (!std::isfinite(value))
        return Null();
    BeforeValue();
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out_.write(text, end - text);
    return *this;
}

JsonWriter &JsonWriter::Integer(int64_t value)
{
    BeforeValue();
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out_.write(text, end - text);
    return *this;
}

JsonWriter &JsonWriter::Bool(bool value)
{
    BeforeValue();
    out_ << (value ? "true" : "false");
    return *this;
}

JsonWriter &JsonWriter::Null()
{
    BeforeValue();
    out_ << "null";
    return *this;
}
