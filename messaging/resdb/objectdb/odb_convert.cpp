// Value conversion between the field value types. A pair that the table does not list raises
// "~cps" when both types are known and "unkn" otherwise; nothing is written then.
#include "odb_blob_hooks.h"
#include "odb_persist.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// Both hooks may be null. Without the lookup, turning a blob into text or an address raises;
// without the assign hook, every conversion to a blob raises.
OdbBlobDataLookup gOdbBlobDataLookup = nullptr;
OdbBlobAssign gOdbBlobAssign = nullptr;

namespace {

// A new value type must be listed here as well as in convertValue's switch, or it is refused as
// unknown before the switch is reached.
bool IsKnownType(OdbTag type) {
    switch (type) {
    case kOdbTypeBool:
    case kOdbTypeShort:
    case kOdbTypeUShort:
    case kOdbTypeLong:
    case kOdbTypeULong:
    case kOdbTypeSingle:
    case kOdbTypeDouble:
    case kOdbTypeExtended:
    case kOdbTypePointer:
    case kOdbTypeText:
    case kOdbTypeTextBuffer:
    case kOdbTypeStringPointer:
    case kOdbTypeBlob:
        return true;
    default:
        return false;
    }
}

bool IsInteger(OdbTag t) {
    return t == kOdbTypeShort || t == kOdbTypeUShort || t == kOdbTypeLong || t == kOdbTypeULong;
}
bool IsFloating(OdbTag t) {
    return t == kOdbTypeSingle || t == kOdbTypeDouble || t == kOdbTypeExtended;
}
bool IsString(OdbTag t) {
    return t == kOdbTypeText || t == kOdbTypeTextBuffer || t == kOdbTypeStringPointer;
}

// Signed types keep their sign and unsigned ones are filled with zeros: the bytes FF FF give -1 as
// a short and 65535 as an unsigned short. The default case reads an unsigned long, so callers
// check the type first. Copying the bytes avoids any demand on the source's alignment.
int64_t IntegerOf(const void* s, OdbTag t) {
    switch (t) {
    case kOdbTypeShort: {
        int16_t v;
        std::memcpy(&v, s, 2);
        return v;
    }
    case kOdbTypeUShort: {
        uint16_t v;
        std::memcpy(&v, s, 2);
        return v;
    }
    case kOdbTypeLong: {
        int32_t v;
        std::memcpy(&v, s, 4);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, s, 4);
        return v;
    }
    }
}

// The extended type is stored as an 8-byte double, just like the double type.
double FloatingOf(const void* s, OdbTag t) {
    if (t == kOdbTypeSingle) {
        float v;
        std::memcpy(&v, s, 4);
        return v;
    }
    double v;
    std::memcpy(&v, s, 8);
    return v;
}

int32_t BoolOf(const void* s) {
    int32_t v;
    std::memcpy(&v, s, 4);
    return v;
}

// Truncation toward zero of a double, with NaN as 0 and values beyond the 64-bit range held at
// its ends, so the low bits are always defined.
int64_t Truncate(double v) {
    if (std::isnan(v))
        return 0;
    // The bound is 2^63, the first double above INT64_MAX, which a double cannot hold exactly.
    // Casting it or anything larger would be undefined, hence >= and not >.
    if (v >= 9.2233720368547758e18)
        return INT64_MAX;
    if (v <= -9.2233720368547758e18)
        return INT64_MIN;
    return int64_t(v);
}

// The string a text-like source gives (null for none).
const char* StringOf(const void* s, OdbTag t) {
    // A string pointer field holds the address of its characters, so it is read once more; for the
    // other text types the source is the characters themselves.
    if (t == kOdbTypeStringPointer) {
        if (s == nullptr)
            return nullptr;
        const char* p;
        std::memcpy(&p, s, sizeof p);
        return p;
    }
    return static_cast<const char*>(s);
}

// Being marked as not returning lets the callers' last branches leave their result variable unset.
[[noreturn]] void CannotConvert() {
    RaiseOdbError(kOdbErrCorrupt);
}

// Cuts the text to fit and ends it with a zero: "TRUE" with a capacity of 4 becomes "TRU". Null
// text gives an empty string, and a capacity of 0 writes nothing. The move allows source and
// destination to overlap.
void CopyText(char* destination, size_t capacity, const char* text) {
    if (capacity == 0)
        return;
    size_t n = text ? std::strlen(text) : 0;
    if (n > capacity - 1)
        n = capacity - 1;
    if (n > 0)
        std::memmove(destination, text, n);
    destination[n] = 0;
}

void ToBool(const void* s, OdbTag st, void* d) {
    int32_t r;
    // A bool source is copied as it is, so a stored 5 stays 5 and is not turned into 1.
    if (st == kOdbTypeBool) {
        r = BoolOf(s);
    } else if (IsInteger(st)) {
        r = IntegerOf(s, st) != 0;
    } else if (st == kOdbTypePointer) {
        void* p;
        std::memcpy(&p, s, sizeof p);
        r = p != nullptr;
    } else if (IsFloating(st)) {
        double v = FloatingOf(s, st);
        // NaN fails both comparisons and therefore gives 0.
        r = (v < 0.0 || v > 0.0) ? 1 : 0;
    } else if (IsString(st)) {
        const char* text = StringOf(s, st);
        // Text does not fail here: the five listed spellings give 1, and everything else, such as
        // "True", "yes" or null, gives 0.
        r = 0;
        if (text != nullptr)
            for (const char* yes : {"TRUE", "true", "T", "t", "1"})
                if (std::strcmp(text, yes) == 0)
                    r = 1;
    } else {
        CannotConvert();
    }
    std::memcpy(d, &r, 4);
}

// Keeps the low 16 bits, so a long of 70000 is stored as 4464. Text that does not begin with a
// number leaves the destination untouched and raises nothing.
void ToShort(const void* s, OdbTag st, void* d, OdbTag dt) {
    uint16_t r;
    if (IsInteger(st)) {
        r = uint16_t(IntegerOf(s, st));
    } else if (st == kOdbTypeBool) {
        r = BoolOf(s) != 0;
    } else if (IsFloating(st)) {
        // Going through 64 bits keeps negative values defined: -1.5 becomes -1 and then 65535,
        // which reads back as -1 from a signed short.
        r = uint16_t(Truncate(FloatingOf(s, st)));
    } else if (st == kOdbTypeText) {
        const char* text = StringOf(s, st);
        if (text == nullptr)
            return;
        if (dt == kOdbTypeShort) {
            short v;
            if (std::sscanf(text, "%hd", &v) != 1)
                return;
            r = uint16_t(v);
        } else {
            unsigned short v;
            if (std::sscanf(text, "%hu", &v) != 1)
                return;
            r = v;
        }
    } else {
        CannotConvert();
    }
    std::memcpy(d, &r, 2);
}

// Works like ToShort with 32 bits: a double of 4294967297 is stored as 1, and text that cannot be
// read leaves the old value.
void ToLong(const void* s, OdbTag st, void* d, OdbTag dt) {
    uint32_t r;
    if (IsInteger(st)) {
        r = uint32_t(IntegerOf(s, st));
    } else if (st == kOdbTypeBool) {
        r = BoolOf(s) != 0;
    } else if (IsFloating(st)) {
        r = uint32_t(uint64_t(Truncate(FloatingOf(s, st))));
    } else if (st == kOdbTypeText) {
        const char* text = StringOf(s, st);
        if (text == nullptr)
            return;
        if (dt == kOdbTypeLong) {
            long v;
            if (std::sscanf(text, "%ld", &v) != 1)
                return;
            // Where long has 64 bits the cast keeps the low 32.
            r = uint32_t(v);
        } else {
            unsigned long v;
            if (std::sscanf(text, "%lu", &v) != 1)
                return;
            r = uint32_t(v);
        }
    } else {
        CannotConvert();
    }
    std::memcpy(d, &r, 4);
}

void ToFloating(const void* s, OdbTag st, void* d, OdbTag dt) {
    double r;
    if (IsFloating(st)) {
        r = FloatingOf(s, st);
    } else if (IsInteger(st)) {
        r = double(IntegerOf(s, st));
    } else if (st == kOdbTypeBool) {
        r = BoolOf(s) != 0 ? 1.0 : 0.0;
    } else if (st == kOdbTypeText) {
        const char* text = StringOf(s, st);
        if (text == nullptr)
            return;
        // A single is parsed directly as a float, so the text is rounded once and not first to a
        // double and then again.
        if (dt == kOdbTypeSingle) {
            float v;
            if (std::sscanf(text, "%f", &v) != 1)
                return;
            std::memcpy(d, &v, 4);
            return;
        }
        if (std::sscanf(text, "%lf", &r) != 1)
            return;
    } else {
        CannotConvert();
    }
    // A double beyond the precision of a float is rounded here; double and extended destinations
    // both take all 8 bytes.
    if (dt == kOdbTypeSingle) {
        float v = float(r);
        std::memcpy(d, &v, 4);
    } else {
        std::memcpy(d, &r, 8);
    }
}

// Numbers are first printed into the local buffer and then cut to the capacity, so a small field
// gets the leading characters and not an error. A single of 1.5 gives "1.500000e+00".
void ToText(const void* s, OdbTag st, void* d, size_t capacity) {
    char* out = static_cast<char*>(d);
    char buffer[512];
    switch (st) {
    case kOdbTypeText:
    case kOdbTypeTextBuffer:
    case kOdbTypeStringPointer:
        CopyText(out, capacity, StringOf(s, st));
        return;
    case kOdbTypeBlob: {
        if (gOdbBlobDataLookup == nullptr)
            CannotConvert();
        // The blob's data is treated as a zero-ended string, so the text stops at its first zero
        // byte.
        CopyText(out, capacity, gOdbBlobDataLookup(s));
        return;
    }
    case kOdbTypeBool:
        CopyText(out, capacity, BoolOf(s) ? "TRUE" : "FALSE");
        return;
    case kOdbTypeShort:
        std::snprintf(buffer, sizeof buffer, "%d", int(IntegerOf(s, st)));
        break;
    case kOdbTypeUShort:
        std::snprintf(buffer, sizeof buffer, "%u", unsigned(IntegerOf(s, st)));
        break;
    case kOdbTypeLong:
        std::snprintf(buffer, sizeof buffer, "%ld", long(IntegerOf(s, st)));
        break;
    case kOdbTypeULong:
        std::snprintf(buffer, sizeof buffer, "%lu", (unsigned long)(IntegerOf(s, st)));
        break;
    case kOdbTypeSingle:
        std::snprintf(buffer, sizeof buffer, "%e", FloatingOf(s, st));
        break;
    case kOdbTypeDouble:
    case kOdbTypeExtended:
        std::snprintf(buffer, sizeof buffer, "%le", FloatingOf(s, st));
        break;
    default:
        CannotConvert();
    }
    CopyText(out, capacity, buffer);
}

// Stores an address and copies no characters. For text and text buffer sources the result points
// into the source itself, so it is good only while the source stays in place.
void ToAddress(const void* s, OdbTag st, void* d) {
    const void* address;
    if (st == kOdbTypeBlob) {
        if (gOdbBlobDataLookup == nullptr)
            CannotConvert();
        address = gOdbBlobDataLookup(s);
    } else if (st == kOdbTypeText || st == kOdbTypeTextBuffer) {
        address = s;
    } else if (st == kOdbTypeStringPointer || st == kOdbTypePointer) {
        // The source already holds an address, which is passed on unchanged, null included.
        std::memcpy(&address, s, sizeof address);
    } else {
        CannotConvert();
    }
    std::memcpy(d, &address, sizeof address);
}

void ToBlob(const void* s, OdbTag st, void* d) {
    // Text buffers and plain pointers are refused here, although ToAddress accepts both.
    if (st != kOdbTypeBlob && st != kOdbTypeText && st != kOdbTypeStringPointer)
        CannotConvert();
    if (gOdbBlobAssign == nullptr)
        CannotConvert();
    if (st == kOdbTypeBlob) {
        // Without a lookup hook a blob source is passed on as null data. The last argument is true
        // for data taken from a blob and false for text.
        gOdbBlobAssign(d, gOdbBlobDataLookup ? gOdbBlobDataLookup(s) : nullptr, true);
        return;
    }
    const char* text = StringOf(s, st);
    // A null string leaves the destination blob as it was.
    if (text != nullptr)
        gOdbBlobAssign(d, text, false);
}

} // namespace

// The capacity matters just for the two text destinations. Others must have room for their fixed
// size: 2 bytes for the shorts, 4 for bool, long and single, 8 for double and extended, and a
// pointer's size for the addresses.
void convertValue(const void* source, OdbTag sourceType, void* destination, OdbTag destinationType,
                  size_t capacity) {
    if (!IsKnownType(sourceType) || !IsKnownType(destinationType))
        FailIfError(kOdbErrUnknownType);
    switch (destinationType) {
    case kOdbTypeBool:
        ToBool(source, sourceType, destination);
        return;
    case kOdbTypeShort:
    case kOdbTypeUShort:
        // The numeric destinations accept plain text but not text buffers, string pointers or
        // pointers, while ToBool accepts all of these.
        if (sourceType == kOdbTypeBlob || sourceType == kOdbTypeTextBuffer ||
            sourceType == kOdbTypeStringPointer || sourceType == kOdbTypePointer)
            CannotConvert();
        ToShort(source, sourceType, destination, destinationType);
        return;
    case kOdbTypeLong:
    case kOdbTypeULong:
        if (sourceType == kOdbTypeBlob || sourceType == kOdbTypeTextBuffer ||
            sourceType == kOdbTypeStringPointer || sourceType == kOdbTypePointer)
            CannotConvert();
        ToLong(source, sourceType, destination, destinationType);
        return;
    case kOdbTypeSingle:
    case kOdbTypeDouble:
    case kOdbTypeExtended:
        if (sourceType == kOdbTypeBlob || sourceType == kOdbTypeTextBuffer ||
            sourceType == kOdbTypeStringPointer || sourceType == kOdbTypePointer)
            CannotConvert();
        ToFloating(source, sourceType, destination, destinationType);
        return;
    case kOdbTypeText:
    case kOdbTypeTextBuffer:
        ToText(source, sourceType, destination, capacity);
        return;
    case kOdbTypeStringPointer:
    case kOdbTypePointer:
        ToAddress(source, sourceType, destination);
        return;
    case kOdbTypeBlob:
        ToBlob(source, sourceType, destination);
        return;
    default:
        FailIfError(kOdbErrUnknownType);
    }
}
