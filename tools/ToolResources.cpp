// Tools that make or inspect the resources read them from files; they carry no embedded table.
#include "ToolResources.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Keyed by upper-case name. The map is made on the first call, so it is ready whenever a resource
// is first stored or looked up.
std::map<std::string, std::vector<uint8_t>>& Files()
{
    static std::map<std::string, std::vector<uint8_t>> files;
    return files;
}

std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return u;
}

// The span points into the stored vector, so it must not be used after that name is loaded or put
// again. An unknown name and an empty file both give an empty span.
std::span<const uint8_t> FromFiles(std::string_view name)
{
    const auto it = Files().find(Upper(name));
    if (it == Files().end()) {
        return {};
    }
    return it->second;
}

}  // namespace

std::span<const ResourceEntry> Resource_EmbeddedTable() { return {}; }

// Subfolders are skipped, and of two names that differ only in case the later one read wins. A
// folder that cannot be opened answers false, with the hook still installed.
bool ToolResources_LoadFolder(const std::string& folder)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (!e.is_regular_file()) {
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Files()[Upper(e.path().filename().string())] = std::move(bytes);
    }
    Resource_SetHooks({&FromFiles});
    return !ec;
}

void ToolResources_Put(const std::string& name, std::vector<uint8_t> bytes)
{
    Files()[Upper(name)] = std::move(bytes);
    Resource_SetHooks({&FromFiles});
}
