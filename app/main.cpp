#include <cstdlib>
#include <iostream>

#include "app/command_line.hpp"
#include "app/game_app.hpp"
#include "platform/services/analytics.hpp"

int main(int argc, char** argv) {
    ardun::AppOptions options;
    std::string error;
    if (!ardun::parseCommandLine(argc, argv, options, error)) {
        std::cerr << "ardun: " << error << "\n";
        return 2;
    }
    options.playerSession = true;
    if (options.help) {
        std::cout << ardun::usageText();
        return 0;
    }
    if (options.version) {
        std::cout << "ardun " << ARDUN_VERSION << "\n";
        return 0;
    }
    if (options.stats) {
        std::cout << ardun::analytics::careerSummary(ardun::analyticsStoreFor(options.prefsPath));
        return 0;
    }
    if (options.validate) return ardun::runValidate(options);
    // No display and nothing asked of a window (no screenshot, no frame limit): there is
    // nobody to play, so run the demo race and print how it went.
    bool noDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    if (noDisplay && !options.headless && options.screenshot.empty() && !options.frames &&
        !options.seconds) {
        std::cerr << "ardun: no display found, running the headless demo race\n";
        options.demo = options.headless = options.autopilot = true;
    }
    ardun::GameApp app(options);
    if (!app.start(error)) {
        std::cerr << "ardun: " << error << "\n";
        return 1;
    }
    return app.run();
}
