/*
 * Records a failure in process-wide values before throwing it, so they remain readable after the
 * exception has been handled.
 */
#include "odb_error.h"

int32_t gOdbLastError = 0;
int32_t gOdbErrorCode = 0;
const char* gOdbErrorDetail = nullptr;

void RaiseOdbError(int32_t code, const char* detail) {
    gOdbLastError = code;
    gOdbErrorCode = code;
    gOdbErrorDetail = detail;
    throw OdbError(code, detail);
}

void FailIfError(int32_t code) {
    if (code != 0)
        RaiseOdbError(code);
}
