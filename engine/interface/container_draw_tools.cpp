// The engine services' maker of container draw tools.
#include "engine_services.h"

#include "fo_frame_draw_tools.h"
#include "fo_separator_draw_tools.h"
#include "vq_separator.h"

// Returns a newly allocated tool, or null when the container is null, the class is unknown or the
// class does not fit the container, so callers must be ready for null.
foContainerDrawTool* EngineServices::NewContainerDrawTool(foContainer* container,
                                                          int32_t toolClass) {
    if (!container)
        return nullptr;
    // Null for a container of another type. Only the three separator classes look at it; the
    // container and frame classes accept a separator like any other container.
    auto* separator = dynamic_cast<VqSeparator*>(container);
    switch (toolClass) {
    case foContainerDrawTool::kSimpleContainer:
        return new foSimpleContainerDrawTool(container);
    case foContainerDrawTool::kPlainFrame:
        return new foPlainFrameDrawTool(container);
    case foContainerDrawTool::kBevelFrame:
        return new foBevelFrameDrawTool(container);
    case foContainerDrawTool::kBarFrame:
        return new foBarFrameDrawTool(container);
    case foContainerDrawTool::kShadowFrame:
        return new foShadowFrameDrawTool(container);
    // A separator tool needs the derived type, so asking for one on an ordinary container gives
    // null.
    case foContainerDrawTool::kPlainSeparator:
        return separator ? new foPlainSeparatorDrawTool(separator) : nullptr;
    case foContainerDrawTool::kBevelSeparator:
        return separator ? new foBevelSeparatorDrawTool(separator) : nullptr;
    case foContainerDrawTool::kBarSeparator:
        return separator ? new foBarSeparatorDrawTool(separator) : nullptr;
    default:
        return nullptr;
    }
}
