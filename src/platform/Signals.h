// The signals that stop the station.
#pragma once

namespace plat {

// SIGTERM, SIGINT and SIGHUP (a closed terminal or SSH session) all stop the station as "exit"
// does. Blocks them in the calling thread, so every thread started afterwards inherits the mask
// and they reach only Signals_WaitStop, where the stop can join the tasks and save. SIGPIPE is
// ignored: output to a closed pipe then fails with an error, which the output writers take as
// a reader gone for good, instead of ending the process with unsaved changes.
void Signals_BlockStop();

// Waits until one of the stop signals arrives; returns its number.
int Signals_WaitStop();

}  // namespace plat
