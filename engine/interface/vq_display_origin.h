// VqDisplayOrigin: moves a device context's viewport origin for its lifetime and puts the
// previous one back. A refused change raises VqException; the destructor never throws.
#pragma once

#include "vq_exception.h"
#include "vq_exception_aware.h"
#include "vq_point.h"

#include <windows.h>
#undef GetClassInfo

class VqDisplayOrigin : public VqExceptionAware {
public:
    VqDisplayOrigin(HDC dc, const VqPoint& origin) : dc_(dc) {
        POINT previous{};
        if (!SetViewportOrgEx(dc_, origin.x, origin.y, &previous))
            throw VqException();
        previous_ = VqPoint(previous.x, previous.y);
    }
    VqDisplayOrigin(const VqDisplayOrigin&) = delete;
    VqDisplayOrigin& operator=(const VqDisplayOrigin&) = delete;
    ~VqDisplayOrigin() override {
        if (!SetViewportOrgEx(dc_, previous_.x, previous_.y, nullptr))
            OutputDebugStringA("VqDisplayOrigin: the viewport origin could not be restored\n");
    }
    VqPoint GetPrevious() const { return previous_; }

private:
    HDC dc_;
    VqPoint previous_;
};
