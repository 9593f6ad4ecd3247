// The game against a promotion service at the given address, with the tests'
// service key, for tests that end it from outside as a player or the desktop
// does (the close button, SIGTERM) and for the benchmarks that time it:
//   velmora_loopback BASE_ADDRESS
// SDL's drivers, the data folders and the content folder come from the environment.
#include <exception>
#include <iostream>

#include "app/App.h"
#include "game/ui/VelmoraGame.h"
#include "promo/DrovelLib.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: velmora_loopback BASE_ADDRESS\n";
        return 2;
    }
    promo::DrovelLib::Options options;
    options.ProductionBase = argv[1];
    promo::DrovelLib::ResetForTesting(options);
    game::ui::VelmoraGame::DROVEL_APP_KEY = "ABCDEFGHIJ0123456789abcdefghij01";
    try {
        app::App application(app::VelmoraGameFactory());
        return application.Main({});
    } catch (const std::exception& e) {
        std::cerr << "velmora_loopback: " << e.what() << "\n";
        return 1;
    }
}
