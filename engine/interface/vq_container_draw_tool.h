// foContainerDrawTool: the painter of a container's border or line. A tool is made for one
// container (which owns and deletes it) and reads the container's style through
// foContainer::GetStyle. It draws no border segments while its draw level is 0.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

class foContainer;
class VqRegion;
class VqWindow;

class foContainerDrawTool : public VqExceptionAware {
public:
    // The tool classes the engine services make (NewContainerDrawTool).
    enum ToolClass : int32_t {
        kSimpleContainer = 0,
        kPlainFrame = 1,
        kBevelFrame = 2,
        kBarFrame = 3,
        kShadowFrame = 4,
        kPlainSeparator = 5,
        kBevelSeparator = 6,
        kBarSeparator = 7,
    };

    explicit foContainerDrawTool(foContainer* container) : container_(container) {}
    foContainerDrawTool(const foContainerDrawTool&) = delete;
    foContainerDrawTool& operator=(const foContainerDrawTool&) = delete;
    ~foContainerDrawTool() override = default;

    // Paints the container in the window.
    virtual void Draw(VqWindow& window) = 0;
    // Paints it and fills frame and inside (window coordinates) with what it painted.
    virtual void DrawWithRegions(VqWindow& window, VqRegion& frame, VqRegion& inside) = 0;
    virtual void SetDrawLevel(int32_t level) { drawLevel_ = level; }
    // The pens are recomputed before the next drawing.
    virtual void MarkDirty() = 0;

    int32_t GetDrawLevel() const { return drawLevel_; }
    foContainer* GetContainer() const { return container_; }

private:
    foContainer* container_; // not owned
    int32_t drawLevel_ = 1000;
};
