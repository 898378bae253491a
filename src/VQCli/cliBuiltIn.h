// The interpreter's built-in root tools: env, set, get, dump, splash, exit and reset.
// set, get and dump are the local operator's raw memory tools; an address this process
// cannot read or write gives an error line, never a fault.
#pragma once

#include <cstdint>

// Installs env, set, get, dump, splash, exit and reset in this order (called by Cli_Init).
uint32_t CliBuiltIn_Install();

uint32_t CliBuiltIn_Env(int argc, char** argv);
uint32_t CliBuiltIn_Set(int argc, char** argv);
uint32_t CliBuiltIn_Get(int argc, char** argv);
uint32_t CliBuiltIn_Dump(uintptr_t address, uintptr_t unitSize, uintptr_t unitCount);
// Prints the banner, then runs the splash hook when one is installed (its result).
uint32_t CliBuiltIn_Splash();
// Runs the stop hook when one is installed, flushes the output and ends the process with
// exit code 0 (without static destructors, which could run under live threads).
uint32_t CliBuiltIn_Exit();
// Runs the reset hook when one is installed; E_FAIL.
uint32_t CliBuiltIn_Reset();
