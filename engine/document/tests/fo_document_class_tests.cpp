// The engine document's class record: the registry makes one, and a clone is one.
#include "fo_document.h"
#include "vq_class_info.h"

#include <gtest/gtest.h>

#include <memory>

TEST(FoDocumentClass, TheRegistryMakesAnEngineDocumentAndCloneKeepsTheClass) {
    uint16_t version = 7;
    std::unique_ptr<VqObject> made(ClassInfo::CreateObject(ClassKey(0xC41), &version));
    auto* document = dynamic_cast<foDocument*>(made.get());
    ASSERT_NE(document, nullptr);
    // The version starts at 7, so the 0 seen here was written by CreateObject and not merely left.
    EXPECT_EQ(version, 0);
    EXPECT_EQ(&document->GetClassInfo(), ClassInfo::Find(ClassKey(0xC41)));

    std::unique_ptr<VqObject> copy(document->Clone());
    auto* clone = dynamic_cast<foDocument*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, document);
    // Class records are compared by address: clone and original share the one record that Find
    // returns for key 0xC41.
    EXPECT_EQ(&clone->GetClassInfo(), &document->GetClassInfo());
}
