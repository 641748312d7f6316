// The same as computer_id.c, from C++: the header is plain C inside extern "C".
#include <cstring>
#include <iostream>
#include <string>

#include <tarnquist/tarnquist.h>

int main(int argc, char** argv)
{
    const int mode = argc > 1 && std::strcmp(argv[1], "-m") == 0 ? TARNQUIST_ADAPTER : TARNQUIST_HOST;
    std::size_t size = 0;
    // A size query first: the call says how many bytes the identifier needs.
    int status = tarnquist_computer_id(mode, nullptr, &size, nullptr);
    std::string identifier(status == TARNQUIST_E_BUFFER ? size : 1, '\0');
    size = identifier.size();
    status = tarnquist_computer_id(mode, identifier.data(), &size, nullptr);
    if (status == TARNQUIST_E_SYSTEM) {
        std::cerr << tarnquist_status_text(status) << '\n';
        return 1;
    }
    identifier.resize(status >= 0 ? size : 0);
    std::cout << "ComputerID: " << (status >= 0 ? identifier : "Cannot get ComputerID") << '\n';
    return 0;
}
