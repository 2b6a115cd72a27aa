// FakeDrawTool: a container draw tool for tests. It frames the container's bounds 1 pixel wide
// in the container's fore colour (GetColor 1), unless its draw level is 0; DrawWithRegions
// reports that frame and the container's content rectangle (window coordinates). It logs
// "make <class> <level>", "draw <class> <level>", "level <n>" and "dirty" into its log and
// counts the tools alive.
#pragma once

#include "vq_container_draw_tool.h"

#include <string>
#include <vector>

class FakeDrawTool : public foContainerDrawTool {
public:
    FakeDrawTool(foContainer* container, int32_t toolClass, std::vector<std::string>* log);
    ~FakeDrawTool() override;

    void Draw(VqWindow& window) override;
    void DrawWithRegions(VqWindow& window, VqRegion& frame, VqRegion& inside) override;
    void SetDrawLevel(int32_t level) override;
    void MarkDirty() override;

    int32_t toolClass;
    int dirtyCount = 0;
    static inline int liveCount = 0;

private:
    std::vector<std::string>* log_;
};
