/*
 * Turns a card name's bytes into UTF-8 through Utf8FromAnsi.
 */
#include "cards/CardNameDecoding.h"

#include "winapi/WideText.h"

std::string Utf8FromCardNameBytes(std::string_view bytes)
{
    return Utf8FromAnsi(bytes);
}
