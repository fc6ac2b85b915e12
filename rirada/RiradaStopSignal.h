#pragma once
// The requests to stop that the server program obeys: SIGINT and SIGTERM, or on Windows Ctrl-C,
// Ctrl-Break, closing the console window, logoff and shutdown.

// Called before any other thread starts, so that every thread leaves these requests to the wait.
void PrepareStopSignals();
// Blocks until a stop is requested; returns its name for the log.
const char* WaitForStopSignal();
