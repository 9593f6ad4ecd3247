/*
 * Provides the video ad kit used until another is set, plus the locked slot that holds the current
 * kit. The null kit's instance and control never have an ad: loads come back not playable or do
 * nothing, and plays fail. Its answers are posted to the UI queue, so a caller can attach handlers
 * after the call and before the queue runs.
 */
#include "platform/kits/VungleKit.h"

#include <mutex>

#include "platform/host/UiDispatcher.h"

namespace platform::vungle {

namespace {

// Answers as a kit that never has an ad: initialisation completes, every load
// becomes not playable, every play fails. Answers go through the UI queue, as
// the kit's events would arrive later than the call.
class NullAdInstance : public IAdInstance, public std::enable_shared_from_this<NullAdInstance> {
public:
    // Separate from construction because shared_from_this needs an owning shared_ptr to exist
    // already; in a constructor it would throw. GetInstance therefore makes the object first and
    // starts it second.
    void Start()
    {
        std::weak_ptr<NullAdInstance> self = shared_from_this();
        UiDispatcher::Main().RunAsync([self] {
            if (auto s = self.lock())
                s->OnInitCompleted.Raise();
        });
    }
    void LoadAd(const std::string& placement) override
    {
        // Held weakly: an instance released before the task runs raises no event.
        std::weak_ptr<NullAdInstance> self = shared_from_this();
        UiDispatcher::Main().RunAsync([self, placement] {
            if (auto s = self.lock())
                s->OnAdPlayableChanged.Raise(false, placement);
        });
    }
    void PlayAdAsync(const AdConfig&, const std::string&,
                     std::function<void(const PlayResult&)> done) override
    {
        // Captures only the callback, not the instance, so the failure is still reported after the
        // instance has gone.
        UiDispatcher::Main().RunAsync([done] {
            if (done)
                done(PlayResult{false, {}, "no ad kit on this platform"});
        });
    }
};

class NullAdControl : public IAdControl {
public:
    void LoadAd() override {}
    bool IsAdPlayable() const override { return false; }
    void PlayAd(std::function<void(const PlayResult&)> done) override
    {
        UiDispatcher::Main().RunAsync([done] {
            if (done)
                done(PlayResult{false, {}, "no ad kit on this platform"});
        });
    }
    void Draw(OverlayCanvas&, SpriteBatch&) override {}
};

class NullKit : public Kit {
public:
    std::shared_ptr<IAdInstance> GetInstance(const std::string&, const SdkConfig&) override
    {
        auto instance = std::make_shared<NullAdInstance>();
        instance->Start();
        return instance;
    }
    std::shared_ptr<IAdControl> CreateAdControl(const AdControlSettings& settings) override
    {
        auto control = std::make_shared<NullAdControl>();
        control->Bounds = {0, 0, settings.Width, settings.Height};
        return control;
    }
};

std::mutex kitLock;
std::shared_ptr<Kit> installed;

} // namespace

bool IAdControl::HitTest(Vector2 position) const
{
    // Left and top edges belong to the control, right and bottom do not, so two controls that
    // touch never both claim a point. With X 0 and Right() 300, x = 299.5 hits and x = 300 misses.
    return Visible && position.X >= Bounds.X && position.Y >= Bounds.Y && position.X < Bounds.Right() &&
           position.Y < Bounds.Bottom();
}

std::shared_ptr<Kit> Current()
{
    // The null kit is made on first need under the lock, so racing callers get the same one. The
    // returned pointer shares ownership and keeps the kit alive across a later SetKit.
    std::lock_guard guard(kitLock);
    if (!installed)
        installed = std::make_shared<NullKit>();
    return installed;
}

void SetKit(std::shared_ptr<Kit> kit)
{
    std::lock_guard guard(kitLock);
    // Storing none is enough, as the next Current makes a new null kit. The old kit may be
    // destroyed here with kitLock held, so a kit's destructor must not call Current or SetKit.
    installed = std::move(kit);
}

} // namespace platform::vungle
