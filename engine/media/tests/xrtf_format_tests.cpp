#include "xrtf_clipboard_format.h"

#include <gtest/gtest.h>

#include <string>

TEST(XrtfFormat, IsRegisteredOnceUnderItsName) {
    const UINT format = GetXrtfClipboardFormat();
    ASSERT_NE(format, 0u);
    EXPECT_EQ(GetXrtfClipboardFormat(), format);
    char name[16] = {};
    ASSERT_GT(GetClipboardFormatNameA(format, name, sizeof name), 0);
    EXPECT_EQ(std::string(name), "XRTf");
    // Another module registering the same name gets the same format.
    EXPECT_EQ(RegisterClipboardFormatA("XRTf"), format);
}
