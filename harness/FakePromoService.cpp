/*
 * Plays the promotion service on a loopback port and builds the line-based answers it gives. A
 * request is journalled, then takes the next scripted answer for its path or, with none queued,
 * the path's default; Handle then applies delay, status and a broken-off body. Scripts, defaults,
 * journal and the release flag are shared between test code and the server's handlers under one
 * lock, and a condition variable announces new requests and releases. The static builders need no
 * running service: they turn sample promos, popups and configurations into answer lines, and draw
 * the images those lines point to.
 */
#include "harness/FakePromoService.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "platform/system/Crypto.h"
#include "promo/ABTest.h"
#include "promo/Mediation.h"
#include "harness/PngBytes.h"

namespace testsupport {

using namespace promo;

// The name is compared exactly, including case. Use this to tell a missing header from an empty
// one, since Header returns an empty string for both.
bool FakeRequest::HasHeader(const std::string& name) const
{
    for (const auto& h : Headers)
        if (h.first == name)
            return true;
    return false;
}

// With a repeated header the first value in received order is returned.
std::string FakeRequest::Header(const std::string& name) const
{
    for (const auto& h : Headers)
        if (h.first == name)
            return h.second;
    return {};
}

// Splits the raw query without percent-decoding, keeping order and duplicates, so a test sees what
// was really sent. For example, a=1&b&c=x=y gives (a, 1), (b, empty) and (c, x=y), because only
// the first equals sign separates.
std::vector<std::pair<std::string, std::string>> FakeRequest::QueryParts() const
{
    std::vector<std::pair<std::string, std::string>> parts;
    size_t start = 0;
    // Start may equal the size: after a trailing ampersand one last empty pair is added. An empty
    // query gives no pairs at all.
    while (start <= RawQuery.size() && !RawQuery.empty()) {
        size_t amp = RawQuery.find('&', start);
        std::string part = RawQuery.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = part.find('=');
        parts.emplace_back(part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1));
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return parts;
}

size_t CountRequests(const std::vector<FakeRequest>& journal, const std::string& path)
{
    size_t n = 0;
    for (const auto& r : journal)
        n += r.Path == path ? 1 : 0;
    return n;
}

FakePromoService::FakePromoService(int fixedPort)
{
    // The defaults are filled without the lock, which works because the server starts on the
    // constructor's last line and no handler can run before that.
    defaults[SESSION] = DefaultSession();
    defaults[ADREQUEST] = DefaultAdRequest();
    defaults[ABTEST_LOG] = DefaultAbTestLog();
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    // Paths without a default of their own answer an empty 200.
    for (const char* path : {MEDIATION_LOG, PROMO, PROMO_LOG, POPUP, POPUP_LOG})
        defaults[path] = FakeAnswer{};
    for (const char* path :
         {SESSION, ADREQUEST, ABTEST_LOG, MEDIATION_LOG, PROMO, PROMO_LOG, POPUP, POPUP_LOG}) {
        // GET and POST share one handler; the journal's Method tells them apart.
        http.Server().Get(path, handler);
        http.Server().Post(path, handler);
    }
    http.Start(fixedPort);
}

FakePromoService::~FakePromoService()
{
    Stop();
}

void FakePromoService::Stop()
{
    // Held answers are released first, so that their handlers can finish instead of waiting out
    // their delays. The destructor comes through here as well, so after an explicit Stop this runs
    // a second time.
    ReleaseHeld();
    http.Stop();
}

void FakePromoService::Script(const std::string& path, FakeAnswer answer)
{
    std::lock_guard guard(lock);
    // Scripted answers are used once each, in the order they were added; after the last one the
    // path falls back to its default.
    scripts[path].push_back(std::move(answer));
}

void FakePromoService::SetDefault(const std::string& path, FakeAnswer answer)
{
    std::lock_guard guard(lock);
    // Stays in force until replaced, but answers already queued by Script for this path still go
    // first.
    defaults[path] = std::move(answer);
}

void FakePromoService::ReleaseHeld()
{
    {
        std::lock_guard guard(lock);
        // Stays set for the life of the service, so answers scripted with a Delay after this are
        // not held either.
        released = true;
    }
    changed.notify_all();
}

std::vector<FakeRequest> FakePromoService::Journal() const
{
    std::lock_guard guard(lock);
    return journal;
}

std::vector<FakeRequest> FakePromoService::Journal(const std::string& path) const
{
    std::vector<FakeRequest> matching;
    // Filters a copy taken by the other overload, which does its own locking; the lock must not be
    // held here.
    for (auto& r : Journal())
        if (r.Path == path)
            matching.push_back(r);
    return matching;
}

bool FakePromoService::WaitForRequests(const std::string& path, size_t count,
                                       std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(lock);
    // Requests that came before the call count too, so waiting for a second request means passing
    // 2, not 1. The result is false when the timeout passes first.
    return changed.wait_for(guard, timeout, [&] { return CountRequests(journal, path) >= count; });
}

namespace {
// The service's frame size per banner type; any other type gets 250 x 250.
struct BannerFrame {
    int Type, Width, Height;
};
// Sizes are for one frame; the served image stacks two, so type 10 has a 300x500 picture.
// BannerFrameSizes reads this table too, so a row added here is also served by
// FakeImageHost::ServeBanners.
constexpr BannerFrame BANNER_FRAMES[] = {{1, 480, 80},   {8, 728, 90},   {9, 500, 130},  {10, 300, 250},
                                         {11, 292, 60},  {13, 250, 125}, {14, 160, 600}, {15, 200, 200},
                                         {16, 180, 240}, {17, 210, 280}, {18, 300, 600}};
constexpr std::pair<int, int> OTHER_BANNER_FRAME{250, 250};
} // namespace

std::pair<int, int> FakePromoService::BannerFrameSize(int type)
{
    for (const BannerFrame& f : BANNER_FRAMES)
        if (f.Type == type)
            return {f.Width, f.Height};
    return OTHER_BANNER_FRAME;
}

std::vector<std::pair<int, int>> FakePromoService::BannerFrameSizes()
{
    // The fallback size comes first, since it has no row in the table but is still asked for by
    // unknown types.
    std::vector<std::pair<int, int>> sizes{OTHER_BANNER_FRAME};
    for (const BannerFrame& f : BANNER_FRAMES)
        sizes.emplace_back(f.Width, f.Height);
    return sizes;
}

std::string FakePromoService::BannerImagePath(int width, int frameHeight)
{
    // Both the image line in an ad answer and the image host's registration use this path, so the
    // two agree. 300 and 250 give /banner_300x250.png.
    return "/banner_" + std::to_string(width) + "x" + std::to_string(frameHeight) + ".png";
}

void FakePromoService::AnswerBannersBySize(const std::string& imageBase)
{
    std::lock_guard guard(lock);
    // From here on, default ad answers carry an image chosen by the requested type; until this is
    // called the default's own image line is sent.
    bannerImageBase = imageBase;
}

FakeAnswer FakePromoService::Next(const std::string& path)
{
    // The caller must hold the lock. Indexing creates an empty queue for a path never scripted,
    // which then yields the default.
    auto& queue = scripts[path];
    if (!queue.empty()) {
        FakeAnswer a = std::move(queue.front());
        queue.pop_front();
        return a;
    }
    // Returns a copy, so Handle can edit the lines without changing the default for later
    // requests.
    return defaults[path];
}

void FakePromoService::Handle(const httplib::Request& req, httplib::Response& res)
{
    FakeRequest record;
    record.Method = req.method;
    record.Path = req.path;
    size_t q = req.target.find('?');
    record.RawQuery = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers)
        record.Headers.emplace_back(name, value);
    record.Body = req.body;
    FakeAnswer answer;
    {
        std::unique_lock guard(lock);
        journal.push_back(std::move(record));
        // Read before Next, which removes the answer from the queue: after the last scripted
        // answer is taken, the queue would look as if nothing had been scripted.
        const bool scripted = !scripts[req.path].empty();
        answer = Next(req.path);
        // Scripted ad answers go out exactly as the test wrote them; only the default is fitted to
        // the requested size.
        if (req.path == ADREQUEST && !scripted && bannerImageBase) {
            int type = 0;
            try {
                // A missing or non-numeric type throws and leaves type at 0, which has no row in
                // the table, so the banner becomes 250x250.
                type = std::stoi(req.get_param_value("type"));
            } catch (const std::exception&) {
                // no or a bad type: the size of the unknown ones
            }
            const auto [w, h] = BannerFrameSize(type);
            // The old image line is removed first so that the answer holds just one, pointing at
            // the sized banner.
            std::erase_if(answer.Lines, [](const std::string& l) { return l.rfind("image:", 0) == 0; });
            answer.Lines.push_back("image:" + *bannerImageBase + BannerImagePath(w, h));
        }
        // Sent before the delay, so WaitForRequests can return while this answer is still held.
        // The wait below gives up the lock meanwhile, which lets other requests be handled and
        // ReleaseHeld set its flag.
        changed.notify_all();
        if (answer.Delay.count() > 0)
            changed.wait_for(guard, answer.Delay, [this] { return released; });
    }
    // Each line, the last included, is closed with the answer's own LineEnd, so a test can choose
    // the line ending the client has to parse.
    std::string body;
    for (const auto& line : answer.Lines)
        body += line + answer.LineEnd;
    res.status = answer.Status;
    if (answer.Drop) {
        // Promise more than is sent, then give up: the client sees the
        // connection close in the middle of the answer.
        size_t half = body.size() / 2;
        // A body of 100 bytes is announced as 164; the first call sends 50 and the next, at offset
        // 50, ends the transfer. The lambda holds its own copy of the body because it runs after
        // Handle has returned.
        res.set_content_provider(body.size() + 64, "text/plain",
                                 [body, half](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < half) {
                                         sink.write(body.data(), half);
                                         return true;
                                     }
                                     return false;
                                 });
        return;
    }
    res.set_content(body, "text/plain");
}

std::string FakePromoService::Base64(const std::string& text)
{
    return platform::Crypto::Base64Encode(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string FakePromoService::MediationLine(const Mediation::AdMediationConfig& config)
{
    // The JSON is wrapped in Base64 so that its colons and quotes cannot be mixed up with the
    // key:value form of the line.
    return "mediation:" + Base64(Mediation::WriteConfig(&config).dump());
}

std::string FakePromoService::AbTestLine(const TestOption& option)
{
    return "abtest:" + Base64(WriteTestOption(&option).dump());
}

Mediation::AdMediationConfig FakePromoService::SampleConfig()
{
    using namespace Mediation;
    // Two enabled groups weighted 70 and 30: the first lists both providers, the second just one,
    // so a test can tell by the providers which group was picked.
    ProviderList first{std::make_shared<AdMediationProvider>("Korvane", false),
                       std::make_shared<AdMediationProvider>("Drovel", true)};
    ProviderList second{std::make_shared<AdMediationProvider>("Drovel", true)};
    auto a = std::make_shared<AdMediationGroup>(first, 70.0f);
    a->enabled = true;
    auto b = std::make_shared<AdMediationGroup>(second, 30.0f);
    b->enabled = true;
    AdMediationConfig config(GroupList{a, b});
    config.countryCode = "US";
    return config;
}

TestOption FakePromoService::SampleTest()
{
    TestOption option;
    option.optkey = "opt-7";
    option.name = "KorKey_._kor123_/_UseMin_._1_/_Ad300_._unit300";
    option.variables = nlohmann::ordered_json::object();
    return option;
}

FakeAnswer FakePromoService::DefaultSession(long long sessionId)
{
    FakeAnswer a;
    // Carries both the sample mediation configuration and the sample test, so a client gets both
    // from an unscripted session request.
    a.Lines = {"result:ok",
               "session:" + std::to_string(sessionId),
               "refresh:45",
               MediationLine(SampleConfig()),
               AbTestLine(SampleTest()),
               "donrecreatebannercontrols:0",
               "mediationlog:0"};
    return a;
}

FakeAnswer FakePromoService::DefaultAdRequest()
{
    FakeAnswer a;
    // The image line here is the one Handle swaps out once AnswerBannersBySize has been called.
    a.Lines = {"result:ok", "type:3", "url:http://127.0.0.1/click?id=5",
               "image:http://127.0.0.1/banner_300x250.png", "marketid:9NBLACKDOMINO"};
    return a;
}

FakeAnswer FakePromoService::DefaultAbTestLog()
{
    FakeAnswer a;
    a.Lines = {"status:ok"};
    return a;
}

std::vector<std::string> FakePromoService::PromoLines(const FakePromo& promo)
{
    // The id opens the block and promo:done closes it, so several promos can follow one another in
    // a single answer.
    std::vector<std::string> lines{"promo,id:" + promo.Id,
                                   "promo,priority:" + std::to_string(promo.Priority)};
    // An unset value leaves its line out, while a set but empty one still sends the key with
    // nothing after the colon. That lets a test tell a missing field from an empty one.
    auto add = [&](const char* key, const std::optional<std::string>& value) {
        if (value)
            lines.push_back(std::string("promo,") + key + ":" + *value);
    };
    add("marketId", promo.MarketId);
    add("clickUrl", promo.ClickUrl);
    add("gridButton", promo.GridUrl);
    add("landscape", promo.LandscapeUrl);
    add("portrait", promo.PortraitUrl);
    if (!promo.LandscapeButtonJson.empty())
        lines.push_back("promo,landscapeButtonData:" + Base64(promo.LandscapeButtonJson));
    if (!promo.PortraitButtonJson.empty())
        lines.push_back("promo,portraitButtonData:" + Base64(promo.PortraitButtonJson));
    lines.push_back("promo:done");
    return lines;
}

FakeAnswer FakePromoService::PromoAnswer(const std::vector<FakePromo>& promos)
{
    FakeAnswer a;
    a.Lines = {"result:ok"};
    // One result line heads the whole answer, however many promos follow; with none, it is the
    // only line.
    for (const auto& p : promos)
        for (auto& line : PromoLines(p))
            a.Lines.push_back(std::move(line));
    return a;
}

FakeAnswer FakePromoService::PopupAnswer(const FakePopup& popup)
{
    FakeAnswer a;
    a.Lines = {"result:ok",
               "popup,id:" + std::to_string(popup.Id),
               "popup,priority:1",
               "popup,dateStart:" + popup.DateStart,
               "popup,dateEnd:" + popup.DateEnd,
               "popup,impressionCap:" + std::to_string(popup.ImpressionCap)};
    // As with the promos, unset fields send no line at all.
    auto add = [&](const char* key, const std::optional<std::string>& value) {
        if (value)
            a.Lines.push_back(std::string("popup,") + key + ":" + *value);
    };
    add("marketId", popup.MarketId);
    add("clickUrl", popup.ClickUrl);
    add("image", popup.ImageUrl);
    // The button and text data are left out when empty, and otherwise encoded like the other JSON
    // values.
    auto json = [&](const char* key, const std::string& text) {
        if (!text.empty())
            a.Lines.push_back(std::string("popup,") + key + ":" + Base64(text));
    };
    json("yesButtonData", popup.YesJson);
    json("noButtonData", popup.NoJson);
    json("titleTextData", popup.TitleJson);
    json("subtitleTextData", popup.SubtitleJson);
    a.Lines.push_back("popup:done");
    return a;
}

namespace {

struct SampleOffer {
    const char* id;
    int priority;
    const char* market;
    const char* buttonColor;
    platform::Color top, bottom;
};

// The order matters: SamplePromos and SampleImages both pick a row by position, and the popup's
// picture takes the colours of the first row.
const SampleOffer SAMPLE_OFFERS[] = {
    {"tilesaga", 0, "9NTILESAGA01", "#2E7D32", {255, 196, 77}, {214, 92, 38}},
    {"mahjongbay", 5, "9NMAHJONGBAY", "#C62828", {92, 196, 178}, {22, 86, 120}},
    {"solitaireisle", 10, "9NSOLITAIRE1", "#1565C0", {186, 140, 230}, {70, 40, 128}},
    {"chessharbor", 15, "9NCHESSHARBR", "#6A1B9A", {150, 210, 110}, {38, 110, 60}},
    {"sudokugarden", 20, "9NSUDOKUGRDN", "#EF6C00", {250, 140, 160}, {150, 30, 80}},
};

platform::Color Mix(platform::Color a, platform::Color b, float t)
{
    // The channels are widened to int before subtracting, so a falling channel works: from 200 to
    // 100 at t = 0.25 gives 175. With t from 0 to 1 the result stays between the two colours, and
    // fractions are cut off.
    auto m = [t](uint8_t x, uint8_t y) { return int(x + (y - x) * t); };
    return platform::Color(m(a.R, b.R), m(a.G, b.G), m(a.B, b.B), 255);
}

// A vertical gradient with a row of domino-like tiles and a soft frame.
std::string OfferArt(int w, int h, platform::Color top, platform::Color bottom)
{
    auto png = PngBytes(w, h, [&](int x, int y) {
        platform::Color c = Mix(top, bottom, float(y) / float(h));
        // A 960-wide picture gets a border of 16 pixels; the minimum of 2 keeps it visible on very
        // small ones.
        const int border = std::max(2, w / 60);
        if (x < border || y < border || x >= w - border || y >= h - border)
            return Mix(c, platform::Color(255, 255, 255), 0.6f);
        // Three tiles across the middle: cream faces, two pips each.
        const int tileW = w / 5, tileH = h / 4, gap = (w - 3 * tileW) / 4;
        // The gaps take the width the tiles leave, in four equal parts. At 960x540 a tile is
        // 192x135 and a gap 96, so tiles start at x = 96, 384 and 672, with their top at 203.
        const int ty = h / 2 - tileH / 2;
        for (int i = 0; i < 3; ++i) {
            int tx = gap + i * (tileW + gap);
            if (x >= tx && x < tx + tileW && y >= ty && y < ty + tileH) {
                int cx = x - tx, cy = y - ty;
                int pipR = std::max(2, tileH / 8);
                for (int k = 0; k < 2; ++k) {
                    // The pips sit at a quarter and three quarters of the tile's width, at 48 and
                    // 144 on a 192-wide tile. Comparing squared distances avoids a square root per
                    // pixel.
                    int px = tileW / 4 + k * tileW / 2, py = tileH / 2;
                    if ((cx - px) * (cx - px) + (cy - py) * (cy - py) <= pipR * pipR)
                        return platform::Color(40, 40, 48);
                }
                // The dividing line is tested after the pips, so a pip that reached the middle
                // would be drawn over it.
                if (cx == tileW / 2)
                    return platform::Color(120, 110, 100);
                return platform::Color(250, 244, 228);
            }
        }
        return c;
    });
    return std::string(png.begin(), png.end());
}

std::string PathOf(const std::string& url)
{
    // Drops whatever stands before /img/, so image keys do not depend on the host and port in
    // imageBase. A URL without that part is used whole as its key.
    size_t img = url.find("/img/");
    return img == std::string::npos ? url : url.substr(img);
}

} // namespace

std::vector<FakePromo> FakePromoService::SamplePromos(const std::string& imageBase, int count)
{
    std::vector<FakePromo> promos;
    for (int i = 0; i < count; ++i) {
        // Past the five, the offers come again under new ids with the same images.
        const SampleOffer& o = SAMPLE_OFFERS[i % std::size(SAMPLE_OFFERS)];
        FakePromo p;
        // The first five keep their plain ids; index 5 becomes tilesaga-5, so ids stay unique
        // while offers repeat.
        p.Id = i < static_cast<int>(std::size(SAMPLE_OFFERS)) ? o.id : o.id + ("-" + std::to_string(i));
        p.Priority = o.priority;
        p.MarketId = o.market;
        std::string img = imageBase + "/img/" + o.id;
        p.GridUrl = img + "_grid.png";
        p.LandscapeUrl = img + "_landscape.png";
        p.PortraitUrl = img + "_portrait.png";
        // The two button texts differ in their rect alone; the colour comes from the offer in
        // both.
        p.LandscapeButtonJson =
            std::string(R"({"rect":[330,410,300,80],"textColor":"#FFFFFF","buttonColor1":")") +
            o.buttonColor + R"(","text":"PLAY"})";
        p.PortraitButtonJson =
            std::string(R"({"rect":[102,663,300,80],"textColor":"#FFFFFF","buttonColor1":")") +
            o.buttonColor + R"(","text":"PLAY"})";
        promos.push_back(std::move(p));
    }
    return promos;
}

std::map<std::string, std::string> FakePromoService::SampleImages(const std::vector<FakePromo>& promos,
                                                                  const FakePopup& popup)
{
    std::map<std::string, std::string> images;
    size_t i = 0;
    for (const auto& p : promos) {
        // Colours go by position, not by id, so the promos must be passed in the order
        // SamplePromos made them, from the first on.
        const SampleOffer& o = SAMPLE_OFFERS[i++ % std::size(SAMPLE_OFFERS)];
        auto art = [&](const std::optional<std::string>& url, int w, int h) {
            // The first picture for a path is kept, so offers repeated past the fifth are not
            // drawn again.
            if (url && !images.contains(PathOf(*url)))
                images[PathOf(*url)] = OfferArt(w, h, o.top, o.bottom);
        };
        art(p.GridUrl, 256, 256);
        art(p.LandscapeUrl, 960, 540); // the carousel's window
        art(p.PortraitUrl, 505, 852);
    }
    // Written without the check above, so the popup's picture replaces a promo's if both use the
    // same path.
    if (popup.ImageUrl)
        images[PathOf(*popup.ImageUrl)] = OfferArt(480, 480, SAMPLE_OFFERS[0].top, SAMPLE_OFFERS[0].bottom);
    return images;
}

FakePopup FakePromoService::SamplePopup(const std::string& imageBase)
{
    FakePopup p;
    p.Id = 501;
    // The same market id as the first sample offer, whose colours SampleImages gives to the
    // popup's picture.
    p.MarketId = "9NTILESAGA01";
    p.ImageUrl = imageBase + "/img/popup.png";
    p.ImpressionCap = 3;
    p.TitleJson = R"({"text":"Tile Saga is here!"})";
    p.SubtitleJson = R"({"text":"Match tiles in a hundred calm levels. Try it now?"})";
    p.YesJson = R"({"text":"Yes"})";
    p.NoJson = R"({"text":"No"})";
    return p;
}

} // namespace testsupport
