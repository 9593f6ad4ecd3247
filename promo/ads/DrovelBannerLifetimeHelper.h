#pragma once
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class KorvaneBannerControl;
class OverlayControl;
} // namespace platform

namespace promo::ads {

class DrovelAdControl;
class DrovelBannerDebugText;

// The controls of one banner provider that are on a canvas now.
class DrovelBannerLifetimeHelper {
public:
    DrovelBannerLifetimeHelper() = default;
    explicit DrovelBannerLifetimeHelper(DrovelAdControl* adControl) : _adControl(adControl) {}
    void Add(DrovelAdControl* control);
    void Remove(DrovelAdControl* control);
    bool IsThisControlAlive(const DrovelAdControl* control) const;
    int GetNumActiveControls() const;
    // The set holds exactly this one control.
    bool IsThisTheOnlyActiveControl(const DrovelAdControl* control) const;
    // Takes the provider's kit control off every loaded control's canvas but keep's.
    void RemoveKorvaneControlFromActiveClasses(const DrovelAdControl* keep,
                                               const platform::OverlayControl* kit);

private:
    std::vector<DrovelAdControl*> _loadedControls;
    DrovelAdControl* _adControl = nullptr;
    mutable std::mutex _lock;
};

// Where the provider's banner was last shown (read by nothing in the game).
// UI thread, like the placement step that fills it.
struct BannerTransformInfo {
    BannerTransformInfo() = default;
    explicit BannerTransformInfo(std::shared_ptr<DrovelBannerLifetimeHelper> lifetimeHelper)
        : _lifetimeHelper(std::move(lifetimeHelper))
    {
    }
    // A banner is shown while a control is loaded and the record has a width;
    // with none loaded the record is reset and the answer is false.
    bool IsBannerActive();

    std::shared_ptr<DrovelBannerLifetimeHelper> _lifetimeHelper;
    double PositionTopX = 0, PositionTopY = 0, AdWidth = 0, AdHeight = 0, AdScale = 1.0;
};

// What the controls of one banner provider share, for the life of the run.
struct DrovelAdControlPerBannerAdProviderInstanceData {
    // The provider's one kit banner, moved between its controls. Written on the UI thread.
    std::shared_ptr<platform::KorvaneBannerControl> Kit() const;
    void SetKit(std::shared_ptr<platform::KorvaneBannerControl> kit);

    std::shared_ptr<DrovelBannerLifetimeHelper> LifetimeHelper;
    BannerTransformInfo TransformInfo; // UI thread
    std::shared_ptr<DrovelBannerDebugText> DebugText;
    const DrovelAdControl* DrovelControl = nullptr; // the control that made the record; never dereferenced

private:
    mutable std::mutex kitLock;
    std::shared_ptr<platform::KorvaneBannerControl> korvaneBannerControl;
};

} // namespace promo::ads
