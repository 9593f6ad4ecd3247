/*
 * Exercises the choice of a language from locale environment variables and its match against a
 * manifest of available languages. A table of environments runs through
 * UserLanguagesFromEnvironment into ChooseLanguage, two tests feed ChooseLanguage and NormalizeTag
 * directly, and the last drives FixLocalizations and reads back what it stored. The environment
 * belongs to the whole process, so tests that set it hold a ScopedLocaleEnv while they check.
 */
#include "framework/services/LocalizationFixHelper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using framework::services::LocalizationFixHelper;

namespace {

// Sets the locale variables for one test and restores them afterwards.
class ScopedLocaleEnv {
public:
    explicit ScopedLocaleEnv(const std::map<std::string, std::string>& values)
    {
        // Clears all four names, not just those in values, so the locale of the machine running
        // the tests can't leak into a case. A name that was unset gets no entry in saved.
        for (const char* name : NAMES) {
            if (const char* old = std::getenv(name))
                saved[name] = old;
            unsetenv(name);
        }
        for (const auto& [k, v] : values)
            setenv(k.c_str(), v.c_str(), 1);
    }
    ~ScopedLocaleEnv()
    {
        // A variable the test set but that was absent before has no entry in saved, so the second
        // loop alone would leave it behind.
        for (const char* name : NAMES)
            unsetenv(name);
        for (const auto& [k, v] : saved)
            setenv(k.c_str(), v.c_str(), 1);
    }

private:
    // A key in values that isn't listed here would be set but neither saved nor removed, and would
    // outlive the test.
    static constexpr const char* NAMES[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::map<std::string, std::string> saved;
};

// Environments that match nothing, such as LANG=pt_BR.UTF-8, expect the first entry.
const std::vector<std::string> MANIFEST = {"en-US", "de-DE", "fr-FR", "zh-Hans"};

struct EnvCase {
    std::map<std::string, std::string> env;
    const char* expected;
};

class LanguageFromEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(LanguageFromEnvironment, Chooses)
{
    ScopedLocaleEnv env(GetParam().env);
    auto chosen = LocalizationFixHelper::ChooseLanguage(LocalizationFixHelper::UserLanguagesFromEnvironment(),
                                                        MANIFEST);
    EXPECT_EQ(chosen, GetParam().expected);
}

// LANGUAGE beats LANG, and so does LC_ALL. In "pt:de" the unmatched pt is passed over and de is
// taken.
INSTANTIATE_TEST_SUITE_P(
    Table, LanguageFromEnvironment,
    ::testing::Values(EnvCase{{{"LANG", "C"}}, "en-US"}, EnvCase{{{"LANG", "POSIX"}}, "en-US"},
                      EnvCase{{{"LANG", "de_AT.UTF-8"}}, "de"}, EnvCase{{{"LANG", "en_GB"}}, "en-US"},
                      EnvCase{{{"LANGUAGE", "fr:de"}, {"LANG", "de_DE.UTF-8"}}, "fr"},
                      EnvCase{{{"LANGUAGE", "pt:de"}}, "de"}, EnvCase{{{"LANG", ""}}, "en-US"},
                      EnvCase{{}, "en-US"},
                      EnvCase{{{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "fr"},
                      EnvCase{{{"LC_MESSAGES", "zh_TW.UTF-8"}}, "zh-Hans"},
                      EnvCase{{{"LANG", "pt_BR.UTF-8"}}, "en-US"}, EnvCase{{{"LANG", "x"}}, "en-US"}));

TEST(LocalizationFixHelper, FirstUserLanguageMatchingAnyManifestLanguageWins)
{
    EXPECT_EQ(LocalizationFixHelper::ChooseLanguage({"de-AT", "en-GB"}, {"en-US", "de-DE"}), "de");
    // Only the language part has to agree, so Hant still finds Hans.
    EXPECT_EQ(LocalizationFixHelper::ChooseLanguage({"zh-Hant-TW"}, {"zh-Hans"}), "zh-Hans");
    // Tags too short to hold a language are skipped rather than failing.
    EXPECT_EQ(LocalizationFixHelper::ChooseLanguage({"C", "", "de"}, {"x", "de-DE"}), "de");
}

TEST(LocalizationFixHelper, NormalizesLocaleNames)
{
    EXPECT_EQ(LocalizationFixHelper::NormalizeTag("de_AT.UTF-8@euro"), "de-AT");
    EXPECT_EQ(LocalizationFixHelper::NormalizeTag("C.UTF-8"), "");
    EXPECT_EQ(LocalizationFixHelper::NormalizeTag("1x"), "");
}

TEST(LocalizationFixHelper, FixLocalizationsRemembersChoiceAndPreferredCode)
{
    {
        ScopedLocaleEnv env(std::map<std::string, std::string>{{"LANG", "C"}});
        EXPECT_EQ(LocalizationFixHelper::FixLocalizations(), "en-US");
        EXPECT_EQ(LocalizationFixHelper::CurrentLanguage(), "en-US");
        EXPECT_EQ(LocalizationFixHelper::PreferredLanguageCode(), std::nullopt);
    }
    {
        // Runs after the block above in the same process, so it also shows a later call replacing
        // the stored code.
        ScopedLocaleEnv env(std::map<std::string, std::string>{{"LANG", "FR_fr.UTF-8"}});
        LocalizationFixHelper::FixLocalizations();
        EXPECT_EQ(LocalizationFixHelper::PreferredLanguageCode(), "fr");
    }
}

} // namespace
