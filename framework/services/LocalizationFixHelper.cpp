/*
 * Picks the language of the game's texts from the process environment and the string files
 * present. FixLocalizations drives the work: it gathers the user's language tags, lists the .json
 * files under "strings", lets ChooseLanguage match the two, and stores the outcome.
 * CurrentLanguage and PreferredLanguageCode then read that stored state, so before the first run
 * they give "en-US" and none.
 */
#include "framework/services/LocalizationFixHelper.h"

#include "platform/files/Paths.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace framework::services {

namespace {

// Guards the two variables below, which are shared by the whole process.
std::mutex stateMutex;
std::string currentLanguage = "en-US";
std::vector<std::string> lastUserLanguages;

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Two lower-case letters a to z, or empty when the tag does not start with them.
std::string TwoLetters(const std::string& tag)
{
    if (tag.size() < 2 || !IsAsciiLetter(tag[0]) || !IsAsciiLetter(tag[1]))
        return {};
    return {ToLower(tag[0]), ToLower(tag[1])};
}

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

std::string LocalizationFixHelper::NormalizeTag(const std::string& localeName)
{
    // Cuts off the encoding and modifier: "de_DE.UTF-8@euro" becomes "de_DE" here and "de-DE"
    // below. "C.UTF-8" is cut to "C" and then counts as no language.
    std::string tag = localeName.substr(0, localeName.find_first_of(".@"));
    if (tag == "C" || tag == "POSIX")
        return {};
    for (auto& c : tag)
        if (c == '_')
            c = '-';
    if (TwoLetters(tag).empty())
        return {};
    return tag;
}

std::vector<std::string> LocalizationFixHelper::UserLanguagesFromEnvironment()
{
    std::vector<std::string> result;
    auto add = [&](const std::string& entry) {
        auto tag = NormalizeTag(entry);
        if (!tag.empty())
            result.push_back(tag);
    };
    std::string list = Env("LANGUAGE");
    size_t start = 0;
    // The empty check keeps an unset variable from adding an entry. Empty items between colons are
    // dropped by NormalizeTag.
    while (start <= list.size() && !list.empty()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        add(list.substr(start, end - start));
        start = end + 1;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = Env(name);
        if (!value.empty()) {
            add(value);
            // The first variable with a value decides, even if it names no language: LC_ALL=C
            // hides LANG=de_DE.
            break;
        }
    }
    return result;
}

std::vector<std::string> LocalizationFixHelper::ManifestLanguages(const std::filesystem::path& contentRoot)
{
    std::vector<std::string> result;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing; the loop just ends.
    for (std::filesystem::directory_iterator it(contentRoot / "strings", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() == ".json")
            result.push_back(it->path().stem().string());
    }
    if (result.empty())
        result.push_back("en-US");
    return result;
}

std::string LocalizationFixHelper::ChooseLanguage(const std::vector<std::string>& userLanguages,
                                                  const std::vector<std::string>& manifestLanguages)
{
    std::string chosen = "en-US";
    bool found = false;
    // The user's order outranks the manifest's. For "pt-BR" then "de-DE" against "en-US" and "de",
    // Portuguese finds nothing and the result is "de".
    for (const auto& user : userLanguages) {
        // Tags too short to carry a language are skipped, never an error.
        std::string userCode = TwoLetters(user);
        if (userCode.empty())
            continue;
        for (const auto& manifest : manifestLanguages) {
            if (TwoLetters(manifest) == userCode) {
                chosen = userCode;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    std::string code = TwoLetters(chosen);
    if (code.empty() || code == "en")
        return "en-US";
    // Any Chinese tag ends up as "zh-Hans", since only the first two letters were compared.
    if (code == "zh")
        return "zh-Hans";
    return code;
}

std::string LocalizationFixHelper::FixLocalizations()
{
    return FixLocalizations(platform::ContentRoot());
}

std::string LocalizationFixHelper::FixLocalizations(const std::filesystem::path& contentRoot)
{
    auto user = UserLanguagesFromEnvironment();
    auto chosen = ChooseLanguage(user, ManifestLanguages(contentRoot));
    // Taken only after the environment and folder have been read, so readers wait just for the
    // assignments.
    std::lock_guard lock(stateMutex);
    currentLanguage = chosen;
    lastUserLanguages = std::move(user);
    return chosen;
}

std::string LocalizationFixHelper::CurrentLanguage()
{
    std::lock_guard lock(stateMutex);
    return currentLanguage;
}

// Reports the user's first choice whether or not the game has strings for it, so it can differ
// from CurrentLanguage.
std::optional<std::string> LocalizationFixHelper::PreferredLanguageCode()
{
    std::lock_guard lock(stateMutex);
    if (lastUserLanguages.empty())
        return std::nullopt;
    auto code = TwoLetters(lastUserLanguages.front());
    if (code.empty())
        return std::nullopt;
    return code;
}

} // namespace framework::services
