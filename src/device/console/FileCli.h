// The console's file tools: the root tools dir, type, del, rename, chmod, create, compact,
// mkdir, rmdir and cd, and "test" of the group "file".
//
// The console keeps its own current folder, a path below the file-system root, instead of
// changing the process's working directory (which every thread shares): cd moves it, and every
// name these tools (and the console's preset tools) are given is resolved against it. A name
// that begins with '\' is taken from the root, as the drive root of the station's own file
// system was; one that begins with '/' is a host path, taken only when it is one of the root's.
// The tools stay inside the root as the pages and the peers do: a name that leads out of it
// (a ".." above the root, a host path elsewhere) is refused with "Refused [name]: not inside
// the preset root ...", and every folder on the way is opened through the root's descriptor at
// the moment of use, never through a link ("Refused [name]: a link stands in a folder's place;
// links are not followed"), cd into one included.
//
// Tools answer 0 or E_TOOL_FAIL; a refused argument prints nothing (the console reports the
// code).
#pragma once

#include "VQCli/cli.h"

#include <cstdint>
#include <string>
#include <string_view>

// Installs the tools in listing order; on failure prints "error installing file cli" and
// answers the first failing code.
uint32_t FileCli_Install();

// The console's current folder as a host path (no trailing '/', except for "/" itself).
std::string FileCli_CurrentFolder();
// The current folder relative to the root: "" at the root, else "a" or "a/b".
std::string FileCli_CurrentRelative();
// Host path of a name as the tools resolve it (see above); empty for an empty name or one that
// leads out of the root.
std::string FileCli_ResolvePath(std::string_view name);
// Back to the root (tests and a restart of the console).
void FileCli_Reset();

// "--" when the file cannot be read, else "r-" when it cannot be written, else "rw".
void FileCli_ModeText(const std::string& path, char out[3]);

// The tools, each with the console's uintptr_t arguments (texts are char pointers).
uint32_t FileCli_Dir(uintptr_t mask);                           // S
uint32_t FileCli_Type(uintptr_t name, uintptr_t mode);          // sK  text=0, bin=1
uint32_t FileCli_Del(uintptr_t name);                           // s
uint32_t FileCli_Rename(uintptr_t oldName, uintptr_t newName);  // ss: never replaces a file
uint32_t FileCli_Chmod(uintptr_t name, uintptr_t mode);         // sk  all=0, read=1, none=2
uint32_t FileCli_Create(uintptr_t name, uintptr_t size);        // sD
uint32_t FileCli_Compact(uintptr_t erase);                      // K   erase=1
uint32_t FileCli_Mkdir(uintptr_t name);                         // s
uint32_t FileCli_Rmdir(uintptr_t name);                         // s
uint32_t FileCli_Cd(uintptr_t name);                            // s   "..", "\" or a folder
uint32_t FileCli_Test(uintptr_t action);                        // k   create=0, del=1, delall=2

inline constexpr uintptr_t FILECLI_TEST_CREATE = 0;
inline constexpr uintptr_t FILECLI_TEST_DEL = 1;
inline constexpr uintptr_t FILECLI_TEST_DELALL = 2;
inline constexpr int FILECLI_TEST_FOLDERS = 10;
inline constexpr int FILECLI_TEST_FILES = 30;
// Bytes of one piece that type reads and prints.
inline constexpr size_t FILECLI_TYPE_PIECE = 255;
