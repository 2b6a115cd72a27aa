/*
 * Carries out the shared work of the scripted host run: it keeps a temporary folder for the run's
 * files, selects items in the document by simulated clicks and makes sample pictures and sounds.
 * The selection helpers reach the engine through FO, so their calls count as called exports and an
 * absent export throws. They use the handle and the host window, which must be set before the
 * first of them is called.
 */
#include "exports_script.h"

#include "media_file_bytes.h"
#include "picture_files.h"

#include <fstream>
#include <iterator>

ExportsScript::ExportsScript(HMODULE module) : module_(module) {
    char dir[MAX_PATH] = {};
    GetTempPathA(sizeof dir, dir);
    // The process id keeps runs at the same time out of each other's files.
    folder = std::string(dir) + "fo_run_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
}

ExportsScript::~ExportsScript() {
    WIN32_FIND_DATAA found;
    HANDLE walk = FindFirstFileA((folder + "*").c_str(), &found);
    if (walk != INVALID_HANDLE_VALUE) {
        do {
            const std::string file = folder + found.cFileName;
            // DeleteFileA refuses a read-only file, and RemoveDirectoryA needs the folder empty.
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(file.c_str());
        } while (FindNextFileA(walk, &found));
        FindClose(walk);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string ExportsScript::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = folder + name;
    // The temporary stream closes at the end of this statement, so the file is complete before an
    // export opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string ExportsScript::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ExportsScript::Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A failed ASSERT returns only from this helper, and the calling step runs on.
void ExportsScript::MainTextSelected(int32_t start, int32_t end) {
    // A click on the body below the items makes the main text the active text.
    SelectAt(10, 290);
    ASSERT_EQ(FO(*this, foSelectMainText)(handle), 0);
    ASSERT_EQ(FO(*this, foSetMainTextSelectionRange)(handle, start, end), 0);
}

void ExportsScript::SelectAt(int32_t x, int32_t y) {
    POINT at{x, y};
    // foSelectByPoint takes screen coordinates.
    ClientToScreen(host->Window(), &at);
    ASSERT_EQ(FO(*this, foSelectByPoint)(handle, at.x, at.y), 0);
}

void ExportsScript::SelectMedia(int32_t component) {
    FO(*this, foDisplay)(handle);
    RECT client{};
    GetClientRect(host->Window(), &client);
    // Goes row by row from the top left and stops at the first match, leaving that item selected.
    // Points where the selection fails or holds other components are passed over.
    for (int32_t y = 2; y < client.bottom; y += 4)
        for (int32_t x = 2; x < client.right; x += 4) {
            POINT at{x, y};
            ClientToScreen(host->Window(), &at);
            int32_t present = 0, inAll = 0;
            if (FO(*this, foSelectByPoint)(handle, at.x, at.y) == 0 &&
                FO(*this, foGetXrtComponents)(handle, &present, &inAll) == 0 &&
                (present & component))
                return;
        }
    ADD_FAILURE() << "no media item with component " << component << " in the window";
}

int32_t ExportsScript::Count(int32_t kinds) {
    return FO(*this, foCountComponentsByType)(handle, kinds);
}

std::string BmpBytes(int width, int height) {
    // Each pixel gets its own value while the height stays within 4096: (1, 0) is 4096 and (0, 1)
    // is 1.
    return MakeBmp(width, height, [](int x, int y) { return static_cast<uint32_t>(x * 4096 + y); });
}

std::string WavBytes(uint32_t samples) {
    const media_file_bytes::Bytes wav = media_file_bytes::ToneWav(8000, samples);
    return std::string(wav.begin(), wav.end());
}
