// A persistent object for tests and benchmarks (class 0x1F80, version 0, not an item): a
// string, a float, a date, a file spec, a reference to another object and a stream reference
// that may be empty. It owns none of the objects it refers to. Its body holds the fields in that
// order; WriteReferencedObjects hands the other object and the stream to the archive.
#pragma once

#include "vq_date.h"
#include "vq_file_spec.h"
#include "vq_object.h"
#include "vq_reference.h"
#include "vq_string.h"

class VqStream;

class TestObject : public VqObject {
public:
    static constexpr int32_t kClassId = 0x1F80;

    // Instances alive in the process, so tests can show that reads leak nothing.
    static inline int liveCount = 0;

    TestObject();
    TestObject(const TestObject&) = delete;
    TestObject& operator=(const TestObject&) = delete;
    ~TestObject() override;

    // A copy of the values (references included); null when out of memory.
    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    void WriteReferencedObjects(VqArchive& archive) override;

    VqString text;
    double number = 0.0; // stored as a float
    VqDate date{VqDate::kZero};
    VqFileSpec file;
    VqObjRef other;
    VqStreamRef stream;
};
