// The console task (reads command lines from the process console and runs them), number
// parsing (declared in cli.h) and the console group "sys" of the debug trace mask.
#pragma once

#include <cstddef>
#include <cstdint>

// Characters of one console read, and the task's line buffer.
inline constexpr size_t CONSOLE_READ_CHARS = 80;
inline constexpr size_t CONSOLE_LINE_SIZE = 199;

// Creates the console task (suspended); Console_StartTask resumes it.
uint32_t Console_CreateTask();
uint32_t Console_StartTask();
// The same, as the kernel's start-up calls them.
uint32_t Cli_CreateTask();
uint32_t Cli_StartTask();
// The console task's handle, 0 before it is created.
uint32_t Console_TaskHandle();

// The banner, then forever: prompt, read, execute. At end of input it stops reading and
// waits, without using the CPU, until the task is stopped.
void Console_Task();

// Clears the line and prints the prompt ">".
uint32_t Console_Prompt(char* line, size_t size);
// The next piece of input (at most 80 characters) with every CR and LF turned into a zero
// byte; empty when nothing could be read. endOfInput (when given) tells whether the input
// has ended.
const char* Console_ReadLine(bool* endOfInput = nullptr);
// Copies the next line into line. E_EOF at end of input; E_BAD_INPUT_PARAMETERS for a text
// that does not fit; E_FAIL when the read was stopped.
uint32_t Console_GetInput(char* line, size_t size);
// Tokenizes and executes one line (changed in place); an empty line gives 0.
uint32_t Console_Execute(char* line);
// Forgets the task handle (tests).
void Console_ResetForTest();

// Group "sys": setmask, getmask, ismask, showmasks.
uint32_t SysCli_Install();
uint32_t SysCli_SetMask(uintptr_t mask);
uint32_t SysCli_GetMask(int argc, char** argv);
uint32_t SysCli_IsMask(uintptr_t mask);
uint32_t SysCli_ShowMasks(int argc, char** argv);
// Installs the group "sys"; 0.
uint32_t Debug_Init();
