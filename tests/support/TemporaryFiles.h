// The temporary files an atomic replace may leave in a folder ("<name>.XXXXXX.tmp"), for tests
// that check that none is left behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> TemporaryFilesIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
            found.push_back(name);
        }
    }
    return found;
}
