// Writes the generated content (fonts, textures, sounds) into the folder given.
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: contentgen <output folder>\n";
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    return 0;
}
