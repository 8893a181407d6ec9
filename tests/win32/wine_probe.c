/* Run first under Wine: proves that Wine starts a 32-bit Windows program of
 * this build and passes its output back. */
#include <stdio.h>

int main(void) {
    fputs(sizeof(void *) == 4 ? "wine runs 32-bit programs" : "not a 32-bit program", stdout);
    return 0;
}
