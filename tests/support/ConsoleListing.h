// Reading a station console's listings in tests.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// The numbers listed after a label of the console's channel listing ("GraphEq:", ...), up to the
// next label; a value's trailing '*' marks (changed, pending) are dropped.
inline std::vector<int> ConsoleListing_Values(const std::string& text, const std::string& label)
{
    std::vector<int> values;
    const size_t at = text.find(label);
    if (at == std::string::npos) {
        return values;
    }
    std::istringstream in(text.substr(at + label.size()));
    std::string word;
    while (in >> word) {
        while (!word.empty() && word.back() == '*') {
            word.pop_back();
        }
        char* end = nullptr;
        const long v = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0') {
            break;
        }
        values.push_back(static_cast<int>(v));
    }
    return values;
}
