/*
 * Forwards to the framework's helper of the same name and returns its result.
 */
#include "framework/LocalizationFixHelper.h"

#include "framework/services/LocalizationFixHelper.h"

std::string LocalizationFixHelper::FixLocalizations()
{
    return framework::services::LocalizationFixHelper::FixLocalizations();
}
