/*
 * Registers ad networks by code, turns comma-separated codes into lists of them, and completes an
 * ad answer once toward its requestor. The six known networks go through the same Create that
 * fills the locked table, on first use, so a lookup makes sure of them first. An answer is built
 * with a requestor, or as an error without one. Success and failure compete for one once flag, and
 * the caller that wins it runs the requestor on its own thread.
 */
#include "promo/AdData.h"

namespace promo {
namespace {

struct CapabilityTable {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const Capability>> map;
};

CapabilityTable& Table()
{
    static CapabilityTable& table = *new CapabilityTable; // outlives the workers at exit
    return table;
}

// The six known networks, created in this order on first use.
struct KnownCapabilities {
    std::shared_ptr<const Capability> drovel = Capability::Create("drovel");
    std::shared_ptr<const Capability> pubcenter = Capability::Create("pubcenter");
    std::shared_ptr<const Capability> aol = Capability::Create("aol");
    std::shared_ptr<const Capability> inneractive = Capability::Create("ia");
    std::shared_ptr<const Capability> smaato = Capability::Create("soma");
    std::shared_ptr<const Capability> velis = Capability::Create("velis");
};

const KnownCapabilities& Known()
{
    static const KnownCapabilities& known = *new KnownCapabilities;
    return known;
}

} // namespace

std::shared_ptr<const Capability> Capability::Create(const std::string& code)
{
    auto capability = std::make_shared<const Capability>(code);
    CapabilityTable& t = Table();
    std::lock_guard guard(t.lock);
    // Replaces only the table entry: holders of the earlier object keep it, and the named getters
    // go on returning the objects made first.
    t.map[code] = capability;
    return capability;
}

std::shared_ptr<const Capability> Capability::Find(const std::string& code)
{
    // Has to come before the lock: the first call creates the six networks, and Create takes the
    // same non-recursive mutex.
    Known();
    CapabilityTable& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.map.find(code);
    return it == t.map.end() ? nullptr : it->second;
}

CapabilityList Capability::ParseCapabilityString(const std::string& text)
{
    CapabilityList list;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        auto found = Find(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (found)
            list.push_back(std::move(found));
        if (comma == std::string::npos)
            break;
        // After a trailing comma this equals the text's length, which substr still accepts. In
        // "soma,xx,ia" the pieces start at 0, 5 and 8; with nothing registered as xx, the list is
        // smaato, inneractive.
        start = comma + 1;
    }
    return list;
}

const std::shared_ptr<const Capability>& Capability::Drovel()
{
    return Known().drovel;
}
const std::shared_ptr<const Capability>& Capability::Pubcenter()
{
    return Known().pubcenter;
}
const std::shared_ptr<const Capability>& Capability::AOL()
{
    return Known().aol;
}
const std::shared_ptr<const Capability>& Capability::Inneractive()
{
    return Known().inneractive;
}
const std::shared_ptr<const Capability>& Capability::Smaato()
{
    return Known().smaato;
}
const std::shared_ptr<const Capability>& Capability::Velis()
{
    return Known().velis;
}

const CapabilityList* BannerAdCapabilities(DrovelAdType type)
{
    static const std::map<DrovelAdType, CapabilityList> table = [] {
        const auto& k = Known();
        const CapabilityList four{k.drovel, k.pubcenter, k.smaato, k.velis};
        const CapabilityList two{k.drovel, k.pubcenter};
        const CapabilityList one{k.drovel};
        return std::map<DrovelAdType, CapabilityList>{
            {DrovelAdType::Web300x250, four},          {DrovelAdType::Web160x600, four},
            {DrovelAdType::Web728x90, four},           {DrovelAdType::Web300x600, four},
            {DrovelAdType::Web250x250, two},           {DrovelAdType::Regular480x80, two},
            {DrovelAdType::Win8LargeFlag210x280, one}, {DrovelAdType::Win8SmallFlag180x240, one},
        };
    }();
    auto it = table.find(type);
    // Points into a table that is not changed once built, so the pointer stays valid and the
    // caller must not free it. Web300x600 gives drovel, pubcenter, smaato, velis; Web500x130 gives
    // null.
    return it == table.end() ? nullptr : &it->second;
}

std::shared_ptr<AdData> AdData::ForRequestor(AdReceiver requestor)
{
    auto data = std::make_shared<AdData>();
    data->Requestor = std::move(requestor);
    return data;
}

std::shared_ptr<AdData> AdData::WithError(const std::string& error)
{
    auto data = std::make_shared<AdData>();
    data->ErrorMessage = error;
    data->ResponseType = promo::ResponseType::Fallback;
    data->Fallback = CapabilityList{Capability::Pubcenter()};
    return data;
}

void AdData::Finish()
{
    Complete(true);
}

void AdData::FinishAndFallback(const std::string& error)
{
    bool first = false;
    // Claimed before a field is written, so a late failure leaves an answer already handed over
    // unchanged. Complete cannot finish the job below, because the flag is spent by then.
    std::call_once(completed, [&] { first = true; });
    if (!first)
        return;
    ErrorMessage = error;
    ResponseType = promo::ResponseType::Fallback;
    if (!Fallback || Fallback->empty())
        Fallback = CapabilityList{Capability::Pubcenter()};
    if (Requestor)
        Requestor(shared_from_this(), false);
}

void AdData::FinishAndFallback()
{
    FinishAndFallback("Could not retrieve ad");
}

void AdData::Complete(bool success)
{
    bool first = false;
    // The lambda only notes who came first. The requestor runs after call_once has returned, so it
    // may call Finish on the same answer without blocking on the flag.
    std::call_once(completed, [&] { first = true; });
    if (first && Requestor)
        Requestor(shared_from_this(), success);
}

} // namespace promo
