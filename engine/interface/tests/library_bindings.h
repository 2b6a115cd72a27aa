// The engine's libraries bound by path for a test program, or a helper program the tests
// start: the real player library, whose device presence a test sets and whose capability
// queries are counted, and the real compressor library, which packs the texts of saved
// documents. The programs define VQPLKEZ_PATH and VQMKKEZ_PATH.
#pragma once

#include "vq_compressor_library.h"
#include "vq_player_library.h"

#include <windows.h>

#include <string>

// Binds the player library by path and counts its capability queries (ordinal 3).
class PlayerControl {
public:
    PlayerControl() {
        module_ = LoadLibraryA(VQPLKEZ_PATH);
        table_ = BindPlayerLibrary(module_);
        real_ = table_.Capabilities;
        table_.Capabilities = &Count;
        previous_ = SetPlayerLibrary(&table_);
        setDevices_ = reinterpret_cast<void (*)(int32_t, int32_t)>(
            reinterpret_cast<void*>(GetProcAddress(module_, "VqpTestSetDevices")));
        queries = 0;
    }
    PlayerControl(const PlayerControl&) = delete;
    PlayerControl& operator=(const PlayerControl&) = delete;
    ~PlayerControl() {
        SetDevices(-1, -1);
        SetPlayerLibrary(previous_);
    }

    bool Loaded() const { return module_ && setDevices_; }
    // -1 asks Windows, 0 or 1 forces the answer.
    void SetDevices(int32_t wave, int32_t midi) {
        if (setDevices_)
            setDevices_(wave, midi);
    }

    static inline int queries = 0;

private:
    static int32_t Count(VqpCapabilities* record) {
        ++queries;
        return real_(record);
    }

    static inline int32_t (*real_)(VqpCapabilities*) = nullptr;
    HMODULE module_;
    VqPlayerLibrary table_;
    const VqPlayerLibrary* previous_;
    void (*setDevices_)(int32_t, int32_t) = nullptr;
};

// Binds the compressor library by path (it sits beside its own imports, not beside the test)
// for the binding's life.
class CompressorBinding {
public:
    CompressorBinding() {
        std::string path = VQMKKEZ_PATH;
        for (char& ch : path)
            if (ch == '/')
                ch = '\\';
        module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        table_ = BindCompressorLibrary(module_);
        previous_ = SetCompressorLibrary(&table_);
    }
    CompressorBinding(const CompressorBinding&) = delete;
    CompressorBinding& operator=(const CompressorBinding&) = delete;
    ~CompressorBinding() { SetCompressorLibrary(previous_); }

    bool Loaded() const { return module_ != nullptr; }

private:
    HMODULE module_;
    VqCompressorLibrary table_;
    const VqCompressorLibrary* previous_;
};
