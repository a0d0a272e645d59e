#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

// Writes one JSON document, indented two spaces a level. The caller pairs
// Begin and End and puts a Key before each member's value.
class JsonWriter {
public:
    explicit JsonWriter(std::ostream &out) : out_(out) {}

    JsonWriter &BeginObject();
    JsonWriter &EndObject();
    JsonWriter &BeginArray();
    JsonWriter &EndArray();
    JsonWriter &Key(std::string_view key);
    JsonWriter &String(std::string_view text);
    // Shortest text that reads back the same double; null for NaN and infinities.
    JsonWriter &Number(double value);
    JsonWriter &Integer(int64_t value);
    JsonWriter &Bool(bool value);
    JsonWriter &Null();

private:
    void BeforeValue();
    JsonWriter &Open(char bracket);
    JsonWriter &Close(char bracket);
    void NewLine();

    std::ostream &out_;
    std::vector<bool> empty_; // per open level: nothing written in it yet
    bool afterKey_ = false;
};
