// Checks that test programs run in the environment the project's scripts promise: a 64-bit
// process in the build's own Wine prefix, headless, with the font replacements and UTC.
#include <windows.h>

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

namespace {

std::string ReadString(HKEY root, const char* key, const char* value) {
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueA(root, key, value, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return "<missing>";
    return buffer;
}

TEST(Harness, RunsAsA64BitProcess) {
    EXPECT_EQ(sizeof(void*), 8u);
    BOOL wow64 = TRUE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_FALSE(wow64);
}

TEST(Harness, PrefixIsHeadlessWithFontReplacementsAndNoCrashDialog) {
    struct Case {
        const char* key;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"Software\\Wine\\Drivers", "Graphics", "null"},
        {"Software\\Wine\\Fonts\\Replacements", "Arial", "Liberation Sans"},
        {"Software\\Wine\\Fonts\\Replacements", "Times New Roman", "Liberation Serif"},
        {"Software\\Wine\\Fonts\\Replacements", "Courier New", "Liberation Mono"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, c.key, c.value), c.expected) << c.value;

    DWORD show = 1, size = sizeof show;
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\Wine\\WineDbg", "ShowCrashDialog",
                           RRF_RT_REG_DWORD, nullptr, &show, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(show, 0u);
}

TEST(Harness, LocalTimeIsUtc) {
    _tzset();
    EXPECT_EQ(_timezone, 0);
    TIME_ZONE_INFORMATION info{};
    GetTimeZoneInformation(&info);
    EXPECT_EQ(info.Bias, 0);
}

int CALLBACK CollectFamily(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) {
    reinterpret_cast<std::set<std::string>*>(param)->insert(font->lfFaceName);
    return 1;
}

TEST(Harness, LiberationFontsAreInstalled) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    LOGFONTA query{};
    query.lfCharSet = DEFAULT_CHARSET;
    std::set<std::string> families;
    EnumFontFamiliesExA(dc, &query, CollectFamily, reinterpret_cast<LPARAM>(&families), 0);
    DeleteDC(dc);
    for (const char* name : {"Liberation Sans", "Liberation Serif", "Liberation Mono"})
        EXPECT_TRUE(families.count(name)) << name;
}

} // namespace
