/* Prints this machine's Computer ID as tarnquist prints it: the line "ComputerID: " and the
 * identifier, or "ComputerID: Cannot get ComputerID". Host mode by default, adapter mode with -m.
 * A vendor's licence check does the same call and compares the text with the licence's. */
#include <stdio.h>
#include <string.h>

#include <tarnquist/tarnquist.h>

int main(int argc, char **argv)
{
    int mode = TARNQUIST_HOST;
    char identifier[TARNQUIST_ID_SIZE];
    size_t size = sizeof identifier;
    int status;

    if (argc > 1 && strcmp(argv[1], "-m") == 0) {
        mode = TARNQUIST_ADAPTER;
    }
    status = tarnquist_computer_id(mode, identifier, &size, NULL);
    if (status == TARNQUIST_E_SYSTEM) {
        fprintf(stderr, "%s\n", tarnquist_status_text(status));
        return 1;
    }
    printf("ComputerID: %s\n", status >= 0 ? identifier : "Cannot get ComputerID");
    return 0;
}
