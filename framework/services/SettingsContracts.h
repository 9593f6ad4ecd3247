#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace framework::services {

// The data contracts the settings serializer knows: their file names,
// namespaces and shapes. Reading maps a value's declared type only onto these.
class SettingsContracts {
public:
    static constexpr const char* NS_ARRAYS = "http://schemas.microsoft.com/2003/10/Serialization/Arrays";
    static constexpr const char* NS_INSTANCE = "http://www.w3.org/2001/XMLSchema-instance";
    static constexpr const char* NS_SCHEMA = "http://www.w3.org/2001/XMLSchema";
    static constexpr const char* NS_QUARLO = "http://schemas.datacontract.org/2004/07/Quarlo";
    static constexpr const char* NS_GAME_MODEL = "http://schemas.datacontract.org/2004/07/Velmora.GameModel";
    static constexpr const char* NS_VECTOR = "http://schemas.datacontract.org/2004/07/platform";

    enum class Kind {
        AnyType,
        Boolean,
        Int,
        Long,
        Float,
        Double,
        String,
        DateTime,
        Enum,
        Object,
        List,
        Dictionary
    };

    struct Member {
        std::string Name;
        std::string Type; // contract name
        bool Nullable = false;
    };

    struct Contract {
        Kind ContractKind = Kind::AnyType;
        std::string Name;
        std::string Namespace;
        bool Nullable = false;                // a reference type: may be nil
        std::vector<Member> Members;          // objects, in ordinal order of names
        std::vector<std::string> EnumMembers; // enumerations, by value
        std::string ItemName;                 // lists: element name of an item
        std::string ItemType;                 // lists: contract of an item
    };

    // A contract by name ("Tile", "ArrayOfint", "int", "anyType"...); nullptr when unknown.
    static const Contract* ByName(std::string_view name);
    // A contract a value may name in the file (i:type): the primitives and the
    // known types of AppSettings; nullptr for anything else.
    static const Contract* KnownType(std::string_view ns, std::string_view name);
    // The known types of the settings dictionary, in their registration order.
    static const std::vector<const Contract*>& SerializationTypes();
};

} // namespace framework::services
