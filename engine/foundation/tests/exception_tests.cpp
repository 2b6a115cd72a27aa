/*
 * Checks which handlers catch which exception class, whether fields set at a throw arrive at the
 * catch, and how much of a message text is kept. One macro list names each class with its base and
 * is expanded into a table of function pointers that throw and catch that class. The first test
 * runs each thrower against each handler and compares the outcome with the base chain walked
 * through the same table. The other tests use their own case tables, and they also go through real
 * throws and catches.
 */
#include "vq_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Every class of the family with the base it must have (empty: the root).
#define VQ_EXCEPTION_FAMILY(X)                                                                     \
    X(VqException, "")                                                                             \
    X(VqNullObject, "VqException")                                                                 \
    X(VqItemException, "VqException")                                                              \
    X(foTypingException, "VqException")                                                            \
    X(VqUnknownAttribute, "VqException")                                                           \
    X(VqReferenceException, "VqException")                                                         \
    X(VqIDCollision, "VqException")                                                                \
    X(VqStreamComplexException, "VqException")                                                     \
    X(VqCommandStackException, "VqException")                                                      \
    X(VqMsgException, "VqException")                                                               \
    X(VqNotImplemented, "VqMsgException")                                                          \
    X(VqArchiveException, "VqException")                                                           \
    X(VqCorruptArchive, "VqArchiveException")                                                      \
    X(VqUnknownVersion, "VqArchiveException")                                                      \
    X(VqStreamException, "VqException")                                                            \
    X(VqBadPosition, "VqStreamException")                                                          \
    X(VqBufferInUse, "VqStreamException")                                                          \
    X(VqNoStreamBuffer, "VqStreamException")                                                       \
    X(VqStreamEmpty, "VqStreamException")                                                          \
    X(VqStreamFull, "VqStreamException")                                                           \
    X(VqErrorException, "VqException")                                                             \
    X(VqMemoryException, "VqErrorException")                                                       \
    X(VqAllocationException, "VqMemoryException")                                                  \
    X(VqFileException, "VqErrorException")                                                         \
    X(VqClipboardException, "VqErrorException")                                                    \
    X(VqCommandException, "VqErrorException")                                                      \
    X(PgCmdException, "VqCommandException")                                                        \
    X(PgRtfException, "VqErrorException")                                                          \
    X(VqStreamPlayerException, "VqErrorException")                                                 \
    X(xXrtPlayer, "VqException")                                                                   \
    X(xOpenPlayer, "xXrtPlayer")                                                                   \
    X(xResourceUnavailable, "xXrtPlayer")                                                          \
    X(xPlayerCommand, "xXrtPlayer")                                                                \
    X(xErrorState, "xXrtPlayer")                                                                   \
    X(xInputStream, "xXrtPlayer")                                                                  \
    X(xCantDisplay, "VqException")                                                                 \
    X(VqTerminateThread, "VqException")

// One row of the table. The two function pointers hide the class type, so a plain loop can pair
// any thrower with any handler at run time.
struct FamilyClass {
    std::string name;
    std::string base;
    void (*raise)();                   // throws a default instance by value
    bool (*caughtAs)(void (*raise)()); // whether what raise throws is caught as this class
};

// The untaken branch of if constexpr is dropped at instantiation, so a class without a default
// constructor never has to compile T(). Such a class is built from a zero code, an operation and a
// path instead. A class added to the family therefore needs a default constructor or one that
// takes these three arguments.
template <class T> T MakeDefault() {
    if constexpr (std::is_default_constructible_v<T>)
        return T();
    else
        return T(0, VqFileException::kOpen, VqFileSpec("c:\\x"));
}

// Runs raise in a try block whose first handler is for T, so the language's own handler matching
// gives the answer, matches through a public base included. The catch-all keeps a mismatch from
// leaving the function, and a raise that returns without throwing counts as not caught.
template <class T> bool CaughtAs(void (*raise)()) {
    try {
        raise();
    } catch (const T&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

// The table is a local static, built on the first call and shared by later ones, so the returned
// reference stays valid across calls.
const std::vector<FamilyClass>& Family() {
// #Class turns the class name into text, while the lambda without captures and CaughtAs<Class>
// convert to the row's plain function pointers. X(VqFileException, "VqErrorException") thus gives
// both names, a thrower of VqFileException and a catcher for it.
#define VQ_ENTRY(Class, Base) {#Class, Base, [] { throw MakeDefault<Class>(); }, CaughtAs<Class>},
    static const std::vector<FamilyClass> family = {VQ_EXCEPTION_FAMILY(VQ_ENTRY)};
#undef VQ_ENTRY
    return family;
}

// Whether ancestor is name or one of its documented bases.
bool IsSelfOrBase(const std::string& ancestor, std::string name) {
    // Climbs one base per round until it meets ancestor or reaches the root's empty base. Starting
    // from VqAllocationException it visits VqMemoryException, VqErrorException and VqException. A
    // base that is not in the table also ends the walk, because it finds no entry and base stays
    // empty. The list must not contain a cycle, or the loop would not end.
    while (!name.empty()) {
        if (name == ancestor)
            return true;
        std::string base;
        for (const FamilyClass& entry : Family()) {
            if (entry.name == name)
                base = entry.base;
        }
        name = base;
    }
    return false;
}

TEST(ExceptionFamily, EachClassIsCaughtAsItsBasesAndNeverAsAnother) {
    // The full square of pairs is tried, so a missing base and an unwanted one both show up.
    // VqStreamFull, for instance, must be caught as VqStreamException and VqException but not as
    // VqBadPosition.
    for (const FamilyClass& thrown : Family()) {
        for (const FamilyClass& handler : Family()) {
            EXPECT_EQ(handler.caughtAs(thrown.raise), IsSelfOrBase(handler.name, thrown.name))
                << thrown.name << " caught as " << handler.name;
        }
    }
}

// Fields set at the throw site arrive at the catch site, whatever base catches them.
TEST(ExceptionFamily, FieldsSurviveTheThrowByValue) {
    // check receives the root class because the loop below catches by const VqException&, and it
    // gets back to derived fields through dynamic_cast. A reference cast to the wrong class throws
    // std::bad_cast, so a wrong type does not pass quietly as a false result.
    struct Case {
        const char* name;
        void (*raise)();
        bool (*check)(const VqException&);
    };
    // These two only lend their addresses as recognisable pointers, and the checks compare those
    // pointers without following them. They are static so that the lambdas can name them without a
    // capture, since a capturing lambda would not convert to a function pointer.
    static int item;
    static int stream;
    const Case cases[] = {
        {"context words",
         [] {
             // The value needs 33 bits. Where uintptr_t has 64 bits, a context cut to 32 bits
             // would fail the check; where it has 32, the same cast cuts both sides to 0x23456789
             // and they still match.
             VqException e(static_cast<uintptr_t>(0x123456789ull));
             e.word1 = 7;
             e.word2 = 9;
             throw e;
         },
         [](const VqException& e) {
             return e.context == static_cast<uintptr_t>(0x123456789ull) && e.word1 == 7 &&
                    e.word2 == 9;
         }},
        {"VqNullObject", [] { throw VqNullObject(5); },
         [](const VqException& e) { return dynamic_cast<const VqNullObject&>(e).code == 5; }},
        {"VqItemException", [] { throw VqItemException(reinterpret_cast<VqItem*>(&item)); },
         [](const VqException& e) {
             return dynamic_cast<const VqItemException&>(e).item ==
                    reinterpret_cast<VqItem*>(&item);
         }},
        {"VqReferenceException", [] { throw VqReferenceException(uintptr_t{42}); },
         [](const VqException& e) { return e.context == 42; }},
        {"VqIDCollision", [] { throw VqIDCollision(0xFFFFFFF0u); },
         [](const VqException& e) {
             return dynamic_cast<const VqIDCollision&>(e).id == 0xFFFFFFF0u;
         }},
        {"VqUnknownVersion", [] { throw VqUnknownVersion(0xBEEF); },
         [](const VqException& e) {
             // Bit 15 is set in 0xBEEF, so a version held in a signed 16-bit field would come back
             // negative and not match.
             return dynamic_cast<const VqUnknownVersion&>(e).version == 0xBEEF;
         }},
        {"VqStreamException",
         [] { throw VqStreamException(reinterpret_cast<VqStream*>(&stream), -3); },
         [](const VqException& e) {
             auto& s = dynamic_cast<const VqStreamException&>(e);
             return s.stream == reinterpret_cast<VqStream*>(&stream) && s.code == -3;
         }},
        {"VqBadPosition",
         [] { throw VqBadPosition(reinterpret_cast<VqStream*>(&stream), 1234567); },
         [](const VqException& e) {
             auto& s = dynamic_cast<const VqBadPosition&>(e);
             // The throw passes only a stream and a position, so the 1 in flag has to come from
             // the constructor itself.
             return s.stream == reinterpret_cast<VqStream*>(&stream) && s.position == 1234567 &&
                    s.flag == 1;
         }},
        {"VqStreamEmpty", [] { throw VqStreamEmpty(nullptr, 77); },
         [](const VqException& e) { return dynamic_cast<const VqStreamEmpty&>(e).value == 77; }},
        {"VqStreamFull", [] { throw VqStreamFull(nullptr, 88); },
         [](const VqException& e) { return dynamic_cast<const VqStreamFull&>(e).value == 88; }},
        {"VqMemoryException", [] { throw VqMemoryException(8); },
         [](const VqException& e) { return dynamic_cast<const VqErrorException&>(e).code == 8; }},
        {"VqAllocationException", [] { throw VqAllocationException(14, static_cast<size_t>(-1)); },
         [](const VqException& e) {
             // The size thrown is the largest size_t, so a narrower unsigned field would lose its
             // upper bits and fail here.
             auto& a = dynamic_cast<const VqAllocationException&>(e);
             return a.code == 14 && a.size == static_cast<size_t>(-1);
         }},
        {"VqFileException",
         [] { throw VqFileException(2, VqFileException::kSeek, VqFileSpec("c:\\dir\\file.tmp")); },
         [](const VqException& e) {
             // The VqFileSpec passed at the throw is a temporary that is gone by the time this
             // runs, so the path text has to live in the exception.
             auto& f = dynamic_cast<const VqFileException&>(e);
             // Comparing with the plain number 7 rather than kSeek also pins the numeric value of
             // that enumerator.
             return f.code == 2 && f.operation == 7 &&
                    std::strcmp(f.file.Path(), "c:\\dir\\file.tmp") == 0;
         }},
        {"VqClipboardException", [] { throw VqClipboardException(9); },
         [](const VqException& e) { return dynamic_cast<const VqErrorException&>(e).code == 9; }},
        {"PgCmdException", [] { throw PgCmdException(104); },
         [](const VqException& e) {
             return dynamic_cast<const VqCommandException&>(e).code == 104;
         }},
        {"PgRtfException", [] { throw PgRtfException(3); },
         [](const VqException& e) { return dynamic_cast<const PgRtfException&>(e).code == 3; }},
        {"VqNotImplemented", [] { throw VqNotImplemented("not here"); },
         [](const VqException& e) {
             return std::strcmp(dynamic_cast<const VqMsgException&>(e).Text(), "not here") == 0;
         }},
        {"xCantDisplay", [] { throw xCantDisplay(640, -480); },
         [](const VqException& e) {
             // The two values differ in size and sign, so swapped fields would be noticed too.
             auto& c = dynamic_cast<const xCantDisplay&>(e);
             return c.value1 == 640 && c.value2 == -480;
         }},
    };
    for (const Case& c : cases) {
        // Only the handler can set this to true, so a thrower that returns without throwing fails
        // its case below.
        bool intact = false;
        try {
            c.raise();
        } catch (const VqException& e) {
            EXPECT_EQ(e.TypeCode(), 0) << c.name;
            intact = c.check(e);
        }
        EXPECT_TRUE(intact) << c.name;
    }
}

// The cases sit on both sides of the limit: 63 characters stay whole and 64 lose just the last
// one. A null text must read back as an empty string, not as a null pointer.
TEST(ExceptionFamily, MessageTextKeepsAtMost63Characters) {
    struct Case {
        const char* text;
        std::string expected;
    };
    // These strings must outlive the table, because Case keeps bare pointers taken from c_str().
    const std::string hundred(100, 'x');
    const std::string sixtyThree(63, 'y');
    // The 64th character is a z after 63 times y, so keeping the wrong end or one character too
    // many changes the result.
    const std::string sixtyFour = sixtyThree + "z";
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"short", "short"},
        {sixtyThree.c_str(), sixtyThree},
        {sixtyFour.c_str(), sixtyThree},
        {hundred.c_str(), std::string(63, 'x')},
    };
    for (const Case& c : cases) {
        try {
            throw VqMsgException(c.text);
        } catch (const VqMsgException& e) {
            EXPECT_EQ(std::string(e.Text()), c.expected);
        }
    }
}

} // namespace
