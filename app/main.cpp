#include <iostream>

#include "app/game_app.hpp"

int main(int argc, char** argv) {
    ardun::AppOptions options;
    std::string error;
    if (!ardun::parseCommandLine(argc, argv, options, error)) {
        std::cerr << "ardun: " << error << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << ardun::usageText();
        return 0;
    }
    if (options.version) {
        std::cout << "ardun " << ARDUN_VERSION << "\n";
        return 0;
    }
    if (options.validate) return ardun::runValidate(options);
    ardun::GameApp app(options);
    if (!app.start(error)) {
        std::cerr << "ardun: " << error << "\n";
        return 1;
    }
    return app.run();
}
