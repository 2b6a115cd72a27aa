#include "vq_exception_aware_janitor.h"
#include "vq_object_janitor.h"

#include "vq_class_info.h"
#include "vq_exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records its own destruction in a shared log.
class Tracked : public VqObject {
public:
    Tracked(int id, std::vector<int>* log) : id_(id), log_(log) {}
    ~Tracked() override { log_->push_back(id_); }
    VqObject* Clone() const override { return nullptr; }
    const ClassInfo& GetClassInfo() const override {
        static const ClassInfo unregistered(ClassKey(0x1FFC0), nullptr);
        return unregistered;
    }
    void SerializeBody(VqArchive&, uint32_t) override {}

private:
    int id_;
    std::vector<int>* log_;
};

// The same cases run against both janitors.
template <class Janitor, class Base> void RunJanitorCases() {
    std::vector<int> log;
    { // an object janitor deletes its object
        Janitor janitor(static_cast<Base*>(new Tracked(1, &log)));
    }
    EXPECT_EQ(log, std::vector<int>({1}));

    log.clear();
    Base* variable = new Tracked(2, &log);
    Base* replaced = variable;
    { // a variable janitor deletes what the variable holds at scope end
        Janitor janitor(&variable);
        variable = new Tracked(3, &log);
    }
    EXPECT_EQ(log, std::vector<int>({3}));
    delete replaced;
    EXPECT_EQ(log, std::vector<int>({3, 2}));

    log.clear();
    Base* kept = nullptr;
    {
        Janitor janitor(static_cast<Base*>(new Tracked(4, &log)));
        kept = janitor.Release();
        EXPECT_NE(kept, nullptr);
        EXPECT_EQ(janitor.Release(), nullptr); // released twice: nothing left
    }
    EXPECT_TRUE(log.empty());
    delete kept;

    log.clear();
    Base* held = new Tracked(5, &log);
    {
        Janitor janitor(&held);
        EXPECT_EQ(janitor.Release(), held);
        EXPECT_EQ(janitor.Release(), nullptr);
    }
    EXPECT_TRUE(log.empty()); // the released variable keeps its object
    delete held;

    { // nothing guarded, or a variable that holds null: nothing happens
        Janitor none(nullptr);
        Base* empty = nullptr;
        Janitor onEmpty(&empty);
    }

    log.clear();
    try { // the janitor cleans up on the way out of a failing scope
        Janitor janitor(static_cast<Base*>(new Tracked(6, &log)));
        throw VqException();
    } catch (const VqException&) {
    }
    EXPECT_EQ(log, std::vector<int>({6}));
}

TEST(Janitors, ExceptionAwareJanitor) {
    RunJanitorCases<VqExceptionAwareJanitor, VqExceptionAware>();
}

TEST(Janitors, ObjectJanitor) {
    RunJanitorCases<VqObjectJanitor, VqObject>();
}

} // namespace
