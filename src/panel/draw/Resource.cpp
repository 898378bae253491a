/*
 * Finds resource bytes by name, through the installed hook if there is one, otherwise by binary
 * search in the embedded table. Replacing the hooks also advances the generation, which tells
 * caches that their entries are stale.
 */
#include "panel/draw/Resource.h"

#include <algorithm>

namespace {

ResourceHooks g_hooks;
// Starts at 1 so that zero-initialised cache slots do not pass as current.
uint32_t g_generation = 1;

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int CompareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(Upper(a[i]));
        const unsigned char cb = static_cast<unsigned char>(Upper(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool Resource_NameEquals(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

std::span<const uint8_t> Resource_Find(std::string_view name)
{
    // The hook's answer is final: an empty span does not fall back to the table.
    if (g_hooks.find != nullptr) {
        return g_hooks.find(name);
    }
    const std::span<const ResourceEntry> table = Resource_EmbeddedTable();
    // The table must be sorted in CompareNoCase order, or existing names can be missed.
    const auto it = std::lower_bound(table.begin(), table.end(), name, [](const ResourceEntry& e, std::string_view n) {
        return CompareNoCase(e.name, n) < 0;
    });
    if (it == table.end() || CompareNoCase(it->name, name) != 0) {
        return {};
    }
    return {it->data, it->size};
}

void Resource_SetHooks(const ResourceHooks& hooks)
{
    g_hooks = hooks;
    ++g_generation;
}

uint32_t Resource_Generation() { return g_generation; }
