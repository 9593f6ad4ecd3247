#include "app/App.h"
#include "platform/files/StartFolders.h"
#include "platform/system/Log.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A start without a home, or root's on folders another user can change,
    // is refused before anything is opened, made, logged or loaded there.
    if (const std::optional<std::string> refusal = platform::RefusalOfTheStart()) {
        std::cerr << *refusal << "\n";
        return 1;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Before the settings load: a data folder another user left is set
        // aside here with what of it can be read, so the saves go on.
        for (const std::string& line :
             platform::PrepareStartFolders(platform::FolderVariables::FromEnvironment()))
            platform::Log::Write("velmora: " + line);
        app::App application(app::VelmoraGameFactory());
        return application.Main(args);
    } catch (const std::exception& e) {
        std::cerr << "velmora: " << e.what() << "\n";
        return 1;
    }
}
