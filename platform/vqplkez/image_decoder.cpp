/*
 * Recognises picture data by its first bytes and decodes it through WIC into frames of 32-bit
 * pixels. DecodeImage wraps a packed DIB as a BMP file in memory, opens a decoder on the bytes and
 * runs ReadFrame for each wanted frame; GIF frames go on to ReadGifFrame, which also keeps indices
 * and palette. A byte budget is shared by all frames of a call. For a GIF the picture size must be
 * known before the first frame is read, since frame rectangles are checked against it.
 */
#include "image_decoder.h"

#include <windows.h>
#include <wincodec.h>

#include <cstring>
#include <memory>

namespace vqkez {

namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes of a packed DIB's header and colour table, or 0 when the header makes no sense.
uint64_t DibHeadBytes(const uint8_t* data, size_t n) {
    // The fields read below end at byte 36, so this check keeps them all inside the data.
    if (n < 40)
        return 0;
    uint32_t size = Le32(data);
    if (size < 40 || size > 124)
        return 0;
    uint32_t bits = data[14] | data[15] << 8;
    uint32_t compression = Le32(data + 16);
    uint64_t colours = Le32(data + 32);
    // A colour count of 0 means a full table: an 8-bit DIB with a 40-byte header then has 40 + 4 *
    // 256 = 1064 bytes before its rows.
    if (colours == 0 && bits <= 8)
        colours = 1u << bits;
    if (colours > 256)
        return 0;
    // With a 40-byte header the colour masks follow it as separate fields; longer headers contain
    // them.
    uint64_t masks = (size == 40 && (compression == 3 || compression == 6)) ? 12 : 0;
    return size + masks + 4 * colours;
}

// Bytes of a packed DIB as a whole (rows included), 0 when not computable.
uint64_t DibBytes(const uint8_t* data, size_t n) {
    uint64_t head = DibHeadBytes(data, n);
    if (head == 0)
        return 0;
    int32_t width = int32_t(Le32(data + 4));
    int32_t height = int32_t(Le32(data + 8));
    uint32_t bits = data[14] | data[15] << 8;
    uint32_t compression = Le32(data + 16);
    uint32_t image = Le32(data + 20);
    if (width <= 0 || height == 0 || height == INT32_MIN || bits == 0 || bits > 32)
        return 0;
    // A negative height marks a top-down DIB, so its magnitude counts the rows: 24 bits, width 5,
    // height -2 gives 16 * 2 = 32 bytes. The 64-bit arithmetic keeps large headers from wrapping.
    uint64_t rows = (uint64_t(bits) * uint32_t(width) + 31) / 32 * 4 *
                    uint64_t(height < 0 ? -int64_t(height) : height);
    if (compression == 1 || compression == 2)
        rows = image; // run-length coded: the header gives the size
    return head + rows;
}

// COM for the calling thread, at first use; never undone, as the thread may use it again.
bool EnsureCom() {
    thread_local bool ready = false;
    if (!ready) {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // RPC_E_CHANGED_MODE means the thread already has COM in another threading mode, which
        // serves as well. After any other failure the flag stays false and the next call tries
        // again.
        ready = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
    }
    return ready;
}

// Owns one COM reference and releases it at scope end; copying is disabled because two owners
// would release it twice.
template <class T> struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p)
            p->Release();
    }
    // Hands out the raw slot for a COM out-parameter. Use it on an empty pointer only, as a
    // reference already held would be overwritten without being released.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Reads an unsigned integer or boolean metadata item. On a missing reader, missing item or other
// type it returns false and leaves *value alone, so callers keep their defaults.
bool ReadNumber(IWICMetadataQueryReader* reader, const wchar_t* name, uint32_t* value) {
    if (!reader)
        return false;
    PROPVARIANT pv;
    PropVariantInit(&pv);
    if (FAILED(reader->GetMetadataByName(name, &pv)))
        return false;
    bool ok = true;
    switch (pv.vt) {
    case VT_UI1:
        *value = pv.bVal;
        break;
    case VT_UI2:
        *value = pv.uiVal;
        break;
    case VT_UI4:
        *value = pv.ulVal;
        break;
    case VT_BOOL:
        *value = pv.boolVal ? 1 : 0;
        break;
    default:
        ok = false;
        break;
    }
    // Also runs for unexpected types, which may own memory.
    PropVariantClear(&pv);
    return ok;
}

bool IsIndexedFormat(const WICPixelFormatGUID& f) {
    return f == GUID_WICPixelFormat1bppIndexed || f == GUID_WICPixelFormat2bppIndexed ||
           f == GUID_WICPixelFormat4bppIndexed || f == GUID_WICPixelFormat8bppIndexed ||
           f == GUID_WICPixelFormatBlackWhite;
}

// Expects the caller to have set the size and transparent index of out, as both are used here.
ImageResult ReadGifFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder,
                         IWICBitmapFrameDecode* frame, ImageFrame* out) {
    WICPixelFormatGUID format;
    if (FAILED(frame->GetPixelFormat(&format)) || format != GUID_WICPixelFormat8bppIndexed)
        return ImageResult::Undecodable;
    size_t count = size_t(out->width) * out->height;
    out->indices.resize(count);
    // One byte per pixel, so the stride equals the width.
    if (FAILED(frame->CopyPixels(nullptr, out->width, UINT(count), out->indices.data())))
        return ImageResult::Undecodable;
    ComPtr<IWICPalette> palette;
    if (FAILED(factory->CreatePalette(&palette)))
        return ImageResult::Undecodable;
    // A frame may have its own colour table; if none can be read from it, the picture's global one
    // is used.
    if (FAILED(frame->CopyPalette(palette.p)) && FAILED(decoder->CopyPalette(palette.p)))
        return ImageResult::Undecodable;
    WICColor colours[256];
    UINT actual = 0;
    if (FAILED(palette->GetColors(256, colours, &actual)) || actual == 0)
        return ImageResult::Undecodable;
    // Filling all 256 entries keeps every byte index in range, even when the table is shorter.
    out->palette.assign(256, 0);
    for (UINT i = 0; i < actual; ++i)
        out->palette[i] = colours[i] & 0xFFFFFF;
    out->bgra.resize(count);
    for (size_t i = 0; i < count; ++i) {
        uint8_t index = out->indices[i];
        // The default transparent index of -1 matches no byte, so such a frame is wholly opaque.
        out->bgra[i] = int(index) == out->transparent ? 0 : (0xFF000000 | out->palette[index]);
    }
    return ImageResult::Ok;
}

ImageResult ReadFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, UINT index, bool gif,
                      size_t maxBytes, size_t* used, DecodedImage* image) {
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(index, &frame)))
        return ImageResult::Undecodable;
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0)
        return ImageResult::Undecodable;
    if (width > kMaxImageSide || height > kMaxImageSide)
        return ImageResult::TooLarge;
    // A GIF pixel costs 4 bytes of colour and 1 of index. With both sides at most 8188 the product
    // is at most 335,216,720, which fits a 32-bit size_t.
    size_t bytes = size_t(width) * height * (gif ? 5 : 4);
    // *used grows only after passing this test, so it never exceeds maxBytes and the subtraction
    // cannot wrap.
    if (bytes > maxBytes - *used)
        return ImageResult::TooLarge;
    *used += bytes;
    // The entry is added before its pixels are read, so a later failure here leaves it in the
    // image partly filled; go by the result, not by the frame count.
    image->frames.emplace_back();
    ImageFrame& out = image->frames.back();
    out.width = width;
    out.height = height;
    if (gif) {
        ComPtr<IWICMetadataQueryReader> meta;
        frame->GetMetadataQueryReader(&meta);
        uint32_t v = 0;
        if (ReadNumber(meta.p, L"/imgdesc/Left", &v))
            out.x = v;
        if (ReadNumber(meta.p, L"/imgdesc/Top", &v))
            out.y = v;
        if (ReadNumber(meta.p, L"/grctlext/Delay", &v))
            out.delay = v;
        if (ReadNumber(meta.p, L"/grctlext/Disposal", &v))
            out.disposal = v & 7;
        uint32_t flag = 0;
        // The colour index has meaning only when the flag is set; otherwise the frame stays
        // without a transparent colour.
        if (ReadNumber(meta.p, L"/grctlext/TransparencyFlag", &flag) && flag &&
            ReadNumber(meta.p, L"/grctlext/TransparentColorIndex", &v))
            out.transparent = int(v & 0xFF);
        // The offsets are tested first so that the subtractions cannot wrap: in a picture 100
        // wide, a frame 20 wide at x = 90 is refused because 20 > 10.
        if (out.x >= image->width || out.y >= image->height || width > image->width - out.x ||
            height > image->height - out.y)
            return ImageResult::Undecodable;
        return ReadGifFrame(factory, decoder, frame.p, &out);
    }
    WICPixelFormatGUID format;
    if (FAILED(frame->GetPixelFormat(&format)))
        return ImageResult::Undecodable;
    // Outside GIF the picture has no separate screen size, so it takes its size from the frame.
    image->indexed = IsIndexedFormat(format);
    image->width = width;
    image->height = height;
    ComPtr<IWICBitmapSource> converted;
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, &converted)))
        return ImageResult::Undecodable;
    out.bgra.resize(size_t(width) * height);
    if (FAILED(converted->CopyPixels(nullptr, width * 4, UINT(out.bgra.size() * 4),
                                     reinterpret_cast<BYTE*>(out.bgra.data()))))
        return ImageResult::Undecodable;
    for (uint32_t& px : out.bgra)
        px |= 0xFF000000; // BMP and JPEG pictures are opaque
    return ImageResult::Ok;
}

} // namespace

ImageKind SniffImage(const uint8_t* data, size_t n, bool* packedDib) {
    *packedDib = false;
    if (n >= 2 && data[0] == 'B' && data[1] == 'M')
        return ImageKind::Bmp;
    if (n >= 2 && data[0] == 0xFF && data[1] == 0xD8)
        return ImageKind::Jpeg;
    if (n >= 4 && std::memcmp(data, "GIF8", 4) == 0)
        return ImageKind::Gif;
    // Tried last, as a packed DIB has no signature; a header size of 40 to 124 cannot look like
    // any of the markers above.
    if (DibHeadBytes(data, n) != 0) {
        *packedDib = true;
        return ImageKind::Bmp;
    }
    return ImageKind::None;
}

bool ImageLooksComplete(const uint8_t* data, size_t n) {
    bool packed = false;
    switch (SniffImage(data, n, &packed)) {
    case ImageKind::Bmp:
        if (packed) {
            uint64_t need = DibBytes(data, n);
            return need != 0 && n >= need;
        }
        // The file header stores the file's size at offset 2. Extra bytes after that size are
        // accepted.
        return n >= 14 && n >= Le32(data + 2);
    case ImageKind::Jpeg:
        // The end marker must be the very last two bytes, so data with anything after it counts as
        // incomplete.
        return n >= 4 && data[n - 2] == 0xFF && data[n - 1] == 0xD9;
    case ImageKind::Gif:
        return n >= 14 && data[n - 1] == 0x3B;
    default:
        return false;
    }
}

ImageResult DecodeImage(const uint8_t* data, size_t n, bool firstOnly, size_t maxBytes,
                        DecodedImage* image) {
    *image = DecodedImage();
    bool packed = false;
    ImageKind kind = SniffImage(data, n, &packed);
    // The limit leaves room for the 14 added bytes in the 32-bit size field and in the DWORD
    // length given to the stream.
    if (kind == ImageKind::None || n > UINT32_MAX - 14 || !EnsureCom())
        return ImageResult::Undecodable;
    // Declared before the COM pointers so that it is destroyed after them: the stream reads this
    // memory in place and does not copy it.
    Bytes file;
    if (packed) {
        // A packed DIB is a BMP file without its 14-byte file header.
        uint64_t head = DibHeadBytes(data, n);
        file.resize(n + 14);
        file[0] = 'B';
        file[1] = 'M';
        // The pixel offset is counted from the start of the file: a head of 1064 bytes puts the
        // rows at 1078.
        uint32_t size = uint32_t(n + 14), offset = uint32_t(14 + head);
        std::memcpy(&file[2], &size, 4);
        std::memcpy(&file[10], &offset, 4);
        std::memcpy(&file[14], data, n);
        data = file.data();
        n = file.size();
    }
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))))
        return ImageResult::Undecodable;
    ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), DWORD(n))))
        return ImageResult::Undecodable;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnLoad,
                                                &decoder)))
        return ImageResult::Undecodable;
    GUID container;
    if (FAILED(decoder->GetContainerFormat(&container)))
        return ImageResult::Undecodable;
    // From here the decoder's own container format decides the kind, replacing the first guess
    // from the leading bytes.
    bool gif = container == GUID_ContainerFormatGif;
    if (!gif && container != GUID_ContainerFormatBmp && container != GUID_ContainerFormatJpeg)
        return ImageResult::Undecodable;
    image->kind = gif                                    ? ImageKind::Gif
                  : container == GUID_ContainerFormatBmp ? ImageKind::Bmp
                                                         : ImageKind::Jpeg;
    UINT count = 0;
    if (FAILED(decoder->GetFrameCount(&count)) || count == 0)
        return ImageResult::Undecodable;
    if (gif) {
        ComPtr<IWICMetadataQueryReader> meta;
        decoder->GetMetadataQueryReader(&meta);
        uint32_t w = 0, h = 0;
        // The logical screen size is required, because ReadFrame refuses frames that reach outside
        // it.
        if (!ReadNumber(meta.p, L"/logscrdesc/Width", &w) ||
            !ReadNumber(meta.p, L"/logscrdesc/Height", &h) || w == 0 || h == 0)
            return ImageResult::Undecodable;
        if (w > kMaxImageSide || h > kMaxImageSide)
            return ImageResult::TooLarge;
        image->width = w;
        image->height = h;
        image->indexed = true;
    }
    if (firstOnly)
        count = 1;
    size_t used = 0;
    try {
        // The cap keeps a huge frame count from reserving much memory up front; the vector still
        // grows past 4096 if needed.
        image->frames.reserve(count < 4096 ? count : 4096);
        for (UINT i = 0; i < count; ++i) {
            ImageResult r = ReadFrame(factory.p, decoder.p, i, gif, maxBytes, &used, image);
            if (r != ImageResult::Ok)
                return r;
            // BMP and JPEG yield a single frame whatever count the decoder reports.
            if (!gif)
                break;
        }
    } catch (const std::bad_alloc&) {
        *image = DecodedImage();
        // The image was reset first, so the frames decoded so far are freed and the caller gets an
        // empty picture.
        return ImageResult::NoMemory;
    }
    return ImageResult::Ok;
}

} // namespace vqkez
