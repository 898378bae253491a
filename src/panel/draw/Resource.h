// The panel's embedded resources (images and fonts), looked up by name without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct ResourceEntry {
    const char* name;       // upper case, e.g. "CHANNEL.TGA"
    const uint8_t* data;
    size_t size;
};

// The table built into the program, sorted by name (defined by the generated resource source;
// tools that draw the resources themselves link a table of their own).
std::span<const ResourceEntry> Resource_EmbeddedTable();

// The bytes of a resource, or an empty span when there is none.
std::span<const uint8_t> Resource_Find(std::string_view name);

// Replaces where resources come from (tests with synthetic images and fonts, the generator with
// files on disk); null goes back to the embedded table.
using ResourceProvider = std::span<const uint8_t> (*)(std::string_view name);
void Resource_SetProvider(ResourceProvider provider);

// Counts provider changes, so caches keyed on resource bytes know when to forget them.
uint32_t Resource_Generation();

bool Resource_NameEquals(std::string_view a, std::string_view b);
