#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace framework::services {

// Chooses the display language once at start-up from the user's languages and
// the languages the game ships string tables for. Never touches the C or C++
// global locale: files always carry numbers with a dot.
class LocalizationFixHelper {
public:
    // Chooses from the environment and the tables shipped below the content
    // root (platform::ContentRoot() by default), and remembers the result.
    static std::string FixLocalizations();
    static std::string FixLocalizations(const std::filesystem::path& contentRoot);
    // The choice itself: the first user language whose two letters match a shipped
    // language gives that language ("zh" gives "zh-Hans", English gives "en-US").
    static std::string ChooseLanguage(const std::vector<std::string>& userLanguages,
                                      const std::vector<std::string>& manifestLanguages);

    // The user's languages in order of preference, from LANGUAGE (a colon list),
    // then the first set of LC_ALL, LC_MESSAGES, LANG; "C", "POSIX" and empty
    // entries are left out, so an empty list means English.
    static std::vector<std::string> UserLanguagesFromEnvironment();
    // "de_AT.UTF-8@euro" -> "de-AT"; empty for "C", "POSIX" and tags without two letters.
    static std::string NormalizeTag(const std::string& localeName);
    // The shipped languages: the names of the string tables in <content>/strings
    // ("en-US" when there are none).
    static std::vector<std::string> ManifestLanguages(const std::filesystem::path& contentRoot);

    // The language chosen by the last FixLocalizations ("en-US" before any).
    static std::string CurrentLanguage();
    // The user's first language cut to two lower-case letters a to z, or none.
    static std::optional<std::string> PreferredLanguageCode();
};

} // namespace framework::services
