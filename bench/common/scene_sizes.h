// One size of a scaling benchmark: count scenes of n items each, built before timing starts, so
// both sizes time the same total amount of work.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace bench {

template <class Scene> struct SceneSize {
    int32_t n = 0;
    std::vector<std::unique_ptr<Scene>> scenes;
    double Frames() const { return static_cast<double>(n) * static_cast<double>(scenes.size()); }
};

// count scenes, each made as Scene(n).
template <class Scene> SceneSize<Scene> BuildSceneSize(int32_t n, int32_t count) {
    SceneSize<Scene> size;
    size.n = n;
    for (int32_t i = 0; i < count; ++i)
        size.scenes.push_back(std::make_unique<Scene>(n));
    return size;
}

} // namespace bench
