// The C++ runtime linked into the shared library would, on a terminate inside the library,
// print its verbose message on the host process's standard error stream, and that handler is
// what brought stderr, fputs and fwrite into the library's imports. The library writes nothing
// to the host's streams: this definition takes the runtime's place and ends the process as the
// runtime would, without a word. (The host's own runtime and its handler are untouched: this
// one is hidden in the shared library, and in the static archive local (Linux) or renamed
// into the library's prefix (Windows).)
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler();

void __verbose_terminate_handler()
{
    std::abort();
}

}  // namespace __gnu_cxx
