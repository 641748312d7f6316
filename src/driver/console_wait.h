#pragma once
// The end of a run in a console window that closes with the program.

// When the system opened the console for this run alone (a double-click on Windows), writes a
// blank line and "Press Enter to close this window." on the standard error stream and reads the
// standard input up to the end of a line or of the input. Otherwise does nothing. The standard
// output is never touched.
void wait_for_enter_on_own_console();
