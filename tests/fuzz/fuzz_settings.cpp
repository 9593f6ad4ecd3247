// libFuzzer target for the settings reader: any bytes must either read to a
// document that writes and reads back to the same objects, or be refused with
// SettingsFormatError; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/services/SettingsSerializer.h"

using namespace framework::services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    SettingsDocument doc;
    try {
        doc = SettingsSerializer::Read(xml);
    } catch (const SettingsFormatError&) {
        return 0;
    }
    const std::string written = SettingsSerializer::Write(doc.Quarlo.get(), doc.App.get());
    SettingsDocument again = SettingsSerializer::Read(written);
    if (static_cast<bool>(again.Quarlo) != static_cast<bool>(doc.Quarlo) ||
        static_cast<bool>(again.App) != static_cast<bool>(doc.App)) {
        std::abort();
    }
    if (SettingsSerializer::Write(again.Quarlo.get(), again.App.get()) != written) {
        std::abort();
    }
    return 0;
}
