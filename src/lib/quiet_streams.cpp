// The library's side of the diagnostics' output: it writes nothing to the host process's
// standard streams. Every line goes to the caller's log sink (tarnquist_set_log), and a
// computation always sets the line writer, so a line never gets this far.
#include "diag/diagnostic.h"

void write_standard_error(const char* /*text*/, std::size_t /*length*/) {}
