// What the console groups share: reading the words the console hands a tool, and installing a
// group's tools. A tool's arguments arrive as uintptr_t words: the word of a decimal letter is
// the signed number typed, the word of a text letter a char pointer (null when nothing was
// typed for an optional one).
#pragma once

#include "VQCli/cli.h"

#include <cstdint>
#include <span>

// The number a decimal letter's word carries.
intptr_t ConsoleGroup_Signed(uintptr_t word);
// A number typed 1..last (a channel, an input), as its index from 0; false for anything else.
bool ConsoleGroup_Index(uintptr_t word, intptr_t last, int32_t* index);
// 0 (or missing): every channel (MODEL_ALL_CHANNELS); else a channel typed 1..64 as 0..63.
// False for anything else.
bool ConsoleGroup_ChannelOrAll(uintptr_t word, int32_t* channel);
// A wait typed in milliseconds, 0..INT32_MAX; false for anything else.
bool ConsoleGroup_Milliseconds(uintptr_t word, uint32_t* milliseconds);
// A text letter's word as text, or null when no text or an empty one was typed.
const char* ConsoleGroup_Text(uintptr_t word);

// Installs a group's tools in listing order; on failure prints failureText as a line and answers
// the first failing code.
uint32_t ConsoleGroup_Install(std::span<const CliDescriptor* const> tools, const char* failureText);
