// Line input from the process console (standard input, or another descriptor for tests).
//
// Input is handed out one line at a time in pieces of at most a given number of characters,
// so a pipe that delivers several lines in one read loses none of them. A line end that
// directly follows a full piece is taken with it, so a line of exactly that many characters
// is one piece. The read is a declared blocking call: a task stop interrupts it through a
// self-pipe.
#pragma once

#include <cstddef>

namespace plat {

enum class ConsoleReadResult {
    Piece,       // a piece was stored (possibly empty: an empty line)
    EndOfInput,  // the input is closed or unreadable; nothing more will come
    Stopped,     // the calling task was asked to stop
};

// Reads the next piece of at most maxChars characters into out (which holds maxChars + 1
// bytes) without its line end and terminates it. length receives the piece's length.
ConsoleReadResult ConsoleInput_ReadPiece(char* out, size_t maxChars, size_t* length);

// Waits without using the CPU until the calling task is asked to stop (used at end of input).
// Returns at once on a thread that is not a kernel task.
void ConsoleInput_WaitForStop();

// True when the console input is a terminal (a person typing, who may end it with Ctrl-D).
bool ConsoleInput_IsTerminal();

// Reads from fd instead of standard input and forgets buffered input (tests); -1 restores
// standard input.
void ConsoleInput_SetFdForTest(int fd);

}  // namespace plat
