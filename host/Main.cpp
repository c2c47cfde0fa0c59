// demo: the program. Parses the options and hands over to a front end.
#include <cstdio>
#include <string>
#include <vector>

#include "host/Options.h"

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(OptionsHelp().c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr, "demo: the front ends are not built yet\n");
    return 1;
}
