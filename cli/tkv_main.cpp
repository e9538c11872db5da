// The tkv command-line tool.  Its option handling and runs are not built yet.
#include <cstdio>

int main() {
    std::fputs("tkv: the command-line tool is not built yet\n", stderr);
    return 2;
}
