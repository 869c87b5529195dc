// ardun-manpage OUT: writes the manual page to OUT (a build step; the page is installed).
#include <fstream>
#include <iostream>

#include "app/man_page.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: ardun-manpage OUT\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << ardun::manPage(ARDUN_VERSION);
    if (!out.flush()) {
        std::cerr << "ardun-manpage: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
