#pragma once

#include "panel/draw/Resource.h"

#include <string>
#include <vector>

// Reads every file of a folder as a resource named by its file name (any case).
bool ToolResources_LoadFolder(const std::string& folder);
// Adds or replaces one resource held in memory.
void ToolResources_Put(const std::string& name, std::vector<uint8_t> bytes);
