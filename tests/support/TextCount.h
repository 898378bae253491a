// How often a piece of text occurs in captured output (overlapping occurrences count).
#pragma once

#include <cstddef>
#include <string>

inline size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}
