// The panel's embedded resources (images and fonts), looked up by name without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct ResourceEntry {
    const char* name;  // upper case, e.g. "CHANNEL.TGA"
    const uint8_t* data;
    size_t size;
};

// The table built into the program, sorted by name (defined by the generated resource source;
// tools that draw the resources themselves link a table of their own).
std::span<const ResourceEntry> Resource_EmbeddedTable();

// The bytes of a resource, or an empty span when there is none.
std::span<const uint8_t> Resource_Find(std::string_view name);

// Where resources come from: the embedded table unless replaced (the image generator reads files
// on disk; tests and fuzz targets give synthetic images and fonts).
struct ResourceHooks {
    // The bytes of a resource, or an empty span. Null: the embedded table.
    std::span<const uint8_t> (*find)(std::string_view name) = nullptr;
};
// The record is copied; an empty record goes back to the embedded table.
void Resource_SetHooks(const ResourceHooks& hooks);

// Counts provider changes, so caches keyed on resource bytes know when to forget them.
uint32_t Resource_Generation();

bool Resource_NameEquals(std::string_view a, std::string_view b);
