/*
 * Builds a Smaato banner request, sends it and turns the XML answer into a SmaatoAdData.
 * RequestAdData drives the chain: it builds the address, obtains the user agent and then sends
 * from a DrovelTasks task, in which ReadAnswer parses the body and CallBeacons starts a further
 * task per accepted tracking address. Early refusals, failures and good answers all leave through
 * CompleteOnUi, so the callback runs on the UI queue and not inside the call.
 */
#include "promo/SmaatoLib.h"

#include <pugixml.hpp>

#include <memory>

#include "platform/net/Launcher.h"
#include "platform/drawing/Text.h"
#include "platform/host/UiDispatcher.h"
#include "promo/DrovelException.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelTasks.h"
#include "promo/SmaatoConfig.h"
#include "promo/StringUtil.h"

namespace promo {

namespace {

// Thrown by the readers below and caught in ReadAnswer. It carries no detail, because a missing
// element or attribute gives the same REQUEST_FAILED answer wherever it happens.
struct ReadFailure {};

// Child elements are named in the root's namespace: with a prefixed root
// ("s:response") every element carries the same prefix.
class Reader {
public:
    explicit Reader(pugi::xml_node root)
    {
        std::string name = root.name();
        size_t colon = name.find(':');
        // The colon stays in the prefix: "s:response" gives "s:", so "ads" is looked up as
        // "s:ads". A root without a colon gives an empty prefix and plain names.
        prefix = colon == std::string::npos ? "" : name.substr(0, colon + 1);
    }

    // Gives the first match, or a null node when there is none; Child turns that null node into a
    // ReadFailure.
    pugi::xml_node Optional(pugi::xml_node parent, const char* local) const
    {
        return parent.child((prefix + local).c_str());
    }
    pugi::xml_node Child(pugi::xml_node parent, const char* local) const
    {
        pugi::xml_node child = Optional(parent, local);
        if (!child)
            throw ReadFailure{};
        return child;
    }
    // An element that is present but empty gives an empty string; only a missing one fails the
    // reading.
    std::string Text(pugi::xml_node parent, const char* local) const { return Child(parent, local).text().get(); }
    std::vector<pugi::xml_node> Children(pugi::xml_node parent, const char* local) const
    {
        // The named range points at its name: keep it alive for the loop.
        const std::string name = prefix + local;
        std::vector<pugi::xml_node> found;
        for (pugi::xml_node c : parent.children(name.c_str()))
            found.push_back(c);
        return found;
    }

private:
    std::string prefix;
};

// A missing attribute fails the reading, while an empty value is accepted.
std::string Attribute(pugi::xml_node node, const char* name)
{
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        throw ReadFailure{};
    return a.value();
}

std::string Dimension(DrovelAdType type)
{
    switch (type) {
    case DrovelAdType::Web300x250:
    case DrovelAdType::Web300x600:
        return "medrect";
    case DrovelAdType::Web160x600:
        return "sky";
    case DrovelAdType::Web728x90:
        return "leader";
    default:
        raise<DrovelException>("Size not supported");
    }
}

// The record is moved into the queued job, so it outlives the task that made it. An empty callback
// is accepted and simply not called.
void CompleteOnUi(const std::function<void(const SmaatoAdData&)>& done, SmaatoAdData data)
{
    platform::UiDispatcher::Main().RunAsync([done, data = std::move(data)] {
        if (done)
            done(data);
    });
}

} // namespace

std::string SmaatoLib::GetRequestURL(int32_t adSpaceID, int32_t publisherID, DrovelAdType drovelAdType)
{
    // Worked out first, so an unsupported size raises before any device data is read.
    std::string dimension = Dimension(drovelAdType);
    SmaatoConfig::RefreshCachedDeviceData();
    // Device values come from firmware and the system: escaped, so none can
    // add a parameter of its own.
    auto esc = [](const std::string& v) { return DrovelHttp::EscapeDataString(v); };
    // With no server set this is empty, yet the finished text still holds the query. RequestAdData
    // therefore tests the base address as well as the result.
    std::string url = SmaatoConfig::BASE_REQUEST_URL();
    url += "?adspace=" + std::to_string(adSpaceID);
    url += "&pub=" + std::to_string(publisherID);
    url += "&beacon=true";
    url += std::string("&client=") + SmaatoConfig::CLIENT_PARAMETER;
    url += std::string("&apiver=") + SmaatoConfig::APIVER_PARAMETER;
    url += std::string("&format=") + SmaatoConfig::FORMAT_PARAMETER;
    url += "&modifyrm=false&coppa=0&formatstrict=false";
    url += "&ownid=" + esc(SmaatoConfig::DeviceID());
    url += "&response=XML";
    // The model and the make are left out when unknown; the other device values are sent even when
    // empty.
    if (std::string model = SmaatoConfig::DeviceName(); !model.empty())
        url += "&devicemodel=" + esc(model);
    url += "&osname=" + esc(SmaatoConfig::OperatingSystem());
    if (std::string make = SmaatoConfig::DeviceManufacturer(); !make.empty())
        url += "&devicemake=" + esc(make);
    url += "&portrait=True";
    url += "&session=" + esc(SmaatoConfig::Session());
    url += "&dimension=" + dimension;
    return url;
}

SmaatoAdData SmaatoLib::ReadAnswer(std::string_view xml, std::vector<std::string>& beacons)
{
    beacons.clear();
    // Checked before parsing, so an oversized body costs no parse.
    if (xml.size() > MAX_ANSWER_BYTES)
        return SmaatoAdData(REQUEST_FAILED);
    pugi::xml_document doc;
    // Doctype nodes are kept so that a DTD can be refused; entities other
    // than the five predefined ones are never expanded.
    auto parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_doctype);
    if (!parsed)
        return SmaatoAdData(REQUEST_FAILED);
    for (pugi::xml_node n : doc.children())
        if (n.type() == pugi::node_doctype)
            return SmaatoAdData(REQUEST_FAILED);
    pugi::xml_node root = doc.document_element();
    if (!root)
        return SmaatoAdData(REQUEST_FAILED);
    try {
        Reader r(root);
        // The status element is optional: without it, or with any text but "error", the reading
        // goes on to the ad itself.
        pugi::xml_node status = r.Optional(root, "status");
        if (status && std::string(status.text().get()) == "error")
            return SmaatoAdData(r.Text(r.Child(root, "error"), "desc"));
        pugi::xml_node ad = r.Child(r.Child(root, "ads"), "ad");
        SmaatoAdData data;
        // The type decides which elements are required: an "IMG" ad without a link fails the
        // reading, while a "TXT" ad is not asked for one.
        std::string type = Attribute(ad, "type");
        if (type == "IMG") {
            data.ResponseType = SmaatoAdResponseType::Image;
            data.ImageLinkUrl = r.Text(ad, "link");
        } else if (type == "TXT") {
            data.ResponseType = SmaatoAdResponseType::Text;
            data.AdText = r.Text(ad, "adtext");
            for (pugi::xml_node line : r.Children(ad, "descrptionline"))
                data.AdTextDescription.emplace_back(line.text().get());
        } else if (type == "RICHMEDIA") {
            data.ResponseType = SmaatoAdResponseType::RichMedia;
            data.RichMediaData = r.Text(ad, "mediadata");
        }
        // Required whatever the type: an ad without an action target becomes an error answer even
        // when its content was read.
        data.ClickUrl = Attribute(r.Child(ad, "action"), "target");
        // Gathered after the last step that can throw ReadFailure, so an error answer from a
        // failed reading comes with no beacons. The limit counts across groups: with two groups of
        // five, the first group and three of the second are kept.
        for (pugi::xml_node group : r.Children(ad, "beacons"))
            for (pugi::xml_node beacon : group.children())
                if (beacons.size() < MAX_BEACONS && beacon.type() == pugi::node_element &&
                    !platform::Trim(beacon.text().get()).empty())
                    beacons.emplace_back(beacon.text().get());
        return data;
    } catch (const ReadFailure&) {
        return SmaatoAdData(REQUEST_FAILED);
    }
}

void SmaatoLib::CallBeacons(const std::vector<std::string>& beacons)
{
    for (const std::string& beacon : beacons) {
        if (platform::Launcher::RefusalReason(beacon))
            continue; // http and https only
        // The address is captured by value, because the caller's list may be gone before the task
        // runs.
        DrovelTasks::Run("Smaato beacon", [beacon] {
            DrovelHttpRequest request;
            request.Url = beacon;
            (void)DrovelHttp::Send(request); // a failed beacon is skipped
        });
    }
}

void SmaatoLib::RequestAdData(int32_t adSpaceID, int32_t publisherID, DrovelAdType drovelAdType,
                              std::function<void(const SmaatoAdData&)> done)
{
    std::string url;
    try {
        url = GetRequestURL(adSpaceID, publisherID, drovelAdType);
    } catch (const std::exception&) {
        url.clear(); // a size the server does not serve: nothing is sent
    }
    // The first test catches a size that raised, the second a client without a server. Both are
    // settled before a web view is created.
    if (url.empty() || SmaatoConfig::BASE_REQUEST_URL().empty()) {
        CompleteOnUi(done, SmaatoAdData(REQUEST_FAILED));
        return;
    }
    SmaatoConfig::GetUserAgent([url, done](const std::optional<std::string>& userAgent, const std::string&) {
        if (!userAgent) {
            CompleteOnUi(done, SmaatoAdData(REQUEST_FAILED));
            return;
        }
        // Send returns the answer itself and so blocks; running it in a task keeps that wait off
        // the UI thread.
        DrovelTasks::Run("Smaato request", [url, done, agent = *userAgent] {
            // Starts out as the failure, so an answer that is not Ok needs no branch of its own.
            SmaatoAdData data(REQUEST_FAILED);
            try {
                DrovelHttpRequest request;
                request.Url = url;
                request.Headers.emplace_back("User-Agent", agent);
                DrovelHttpAnswer answer = DrovelHttp::Send(request);
                if (answer.Ok) {
                    std::vector<std::string> beacons;
                    data = ReadAnswer(answer.Body, beacons);
                    // The beacons start as soon as the answer has been read, before the callback
                    // receives the ad.
                    CallBeacons(beacons);
                }
            } catch (const std::exception&) {
                data = SmaatoAdData(REQUEST_FAILED);
            }
            CompleteOnUi(done, std::move(data));
        });
    });
}

} // namespace promo
