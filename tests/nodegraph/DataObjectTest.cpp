/*
 * Checks how counted handles share, clone and release data objects, and how object lists are built
 * on them. Copying a handle shares the object, a write through a shared handle clones it first,
 * and the last handle to go deletes it. The process-wide registry makes lifetimes visible: tests
 * note its count, act, and compare the difference. Lists hold handles, so cloning a list shares
 * its items until one is written, and reading a list from JSON gives either a complete list or
 * null.
 */
#include "JsonText.h"
#include "NodeGraphFixtures.h"

#include "nodegraph/VDataRegistry.h"
#include "nodegraph/VObjectListData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Velm;
using ngtest::IntData;
using ngtest::intOf;
using ngtest::makeInt;

namespace {

// The registry is one instance for the whole process, so the count is meaningful only against a
// baseline taken at the start of a test.
int registryCount()
{
    return VDataRegistry::instance().count();
}

} // namespace

TEST(DataHandle, CountsHandlesAndDeletesWithTheLast)
{
    const int before = registryCount();
    // A new object counts no handles; the first handle made from the raw pointer takes it over.
    // After the inner block the pointer dangles and must not be used.
    IntData* raw = new IntData(5, ngtest::intType());
    EXPECT_EQ(raw->refCount(), 0);
    {
        VDataRef a(raw);
        EXPECT_EQ(raw->refCount(), 1);
        EXPECT_EQ(registryCount(), before + 1);
        VDataRef b(a);
        EXPECT_EQ(raw->refCount(), 2);
        EXPECT_EQ(registryCount(), before + 1);

        // Self-assignment and assignment between handles of one object.
        a = a;
        b = a;
        EXPECT_EQ(raw->refCount(), 2);
        EXPECT_TRUE(VDataRegistry::instance().contains(raw));
    }
    EXPECT_EQ(registryCount(), before);
}

TEST(DataHandle, AssignmentReleasesTheFormerObject)
{
    const int before = registryCount();
    VDataRef a = makeInt(1);
    VDataRef b = makeInt(2);
    // This drops the last handle to the object holding 1, which is deleted. Only the object
    // holding 2 remains, hence one above the baseline.
    a = b;
    EXPECT_EQ(intOf(a), 2);
    EXPECT_EQ(a.data()->refCount(), 2);
    EXPECT_EQ(registryCount(), before + 1);
    a = VDataRef();
    EXPECT_EQ(b.data()->refCount(), 1);
}

TEST(DataHandle, WriteToSharedObjectClonesFirst)
{
    const int before = registryCount();
    VDataRef a = makeInt(1);
    VDataRef b = a;
    VData* shared = a.data();

    // Two handles share the object, so the call makes a clone, points `a` at it and returns it.
    // `b` keeps the original, which gives two live objects.
    auto* written = static_cast<IntData*>(a.dataForWrite());
    EXPECT_NE(written, shared);
    written->value = 9;
    EXPECT_EQ(intOf(a), 9);
    EXPECT_EQ(intOf(b), 1);
    EXPECT_EQ(a.data()->refCount(), 1);
    EXPECT_EQ(b.data()->refCount(), 1);
    EXPECT_EQ(registryCount(), before + 2);

    // The only holder writes in place.
    VData* own = a.data();
    EXPECT_EQ(a.dataForWrite(), own);
    EXPECT_EQ(registryCount(), before + 2);
}

TEST(DataHandle, CloneStartsUncountedAndKeepsAttributes)
{
    VDataRef a = makeInt(1);
    // The attribute is set before `b` exists, so both handles see it on the shared object until
    // the detach.
    a.setAttribute(QStringLiteral("unit"), ngtest::makeText(QStringLiteral("mm")));
    VDataRef b = a;
    b.detach();
    ASSERT_NE(a.data(), b.data());
    // Counted once by the handle that took it, not with the source's count.
    EXPECT_EQ(b.data()->refCount(), 1);
    ASSERT_TRUE(b.hasAttribute(QStringLiteral("unit")));
    // The clone copies the attribute's handle, not its data: both objects refer to one text, which
    // therefore counts two.
    EXPECT_EQ(b.attribute(QStringLiteral("unit")), a.attribute(QStringLiteral("unit")));
    EXPECT_EQ(a.attribute(QStringLiteral("unit")).data()->refCount(), 2);
}

TEST(DataHandle, NullHandleAnswersWithoutAnObject)
{
    VDataRef null;
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.toJson().isNull());
    EXPECT_EQ(null.typeId(), -1);
    // Writing through a null handle creates nothing, so callers have to check the pointer they
    // get.
    EXPECT_EQ(null.dataForWrite(), nullptr);
    EXPECT_FALSE(isObjectList(null));
    // Null sorts before a real value, even before an Int of 0.
    EXPECT_LT(null.compare(makeInt(0)), 0);
    null.detach();
    EXPECT_TRUE(null.isNull());
}

TEST(ObjectList, WritesAndReadsItemsWithNullsInPlace)
{
    const VDataRef list = makeObjectList({VDataRef(), makeInt(7), VDataRef()});
    EXPECT_TRUE(isObjectList(list));
    EXPECT_FALSE(isObjectList(makeInt(7)));
    EXPECT_EQ(list.toJson(), ngtest::jsonValue(R"([null, {"dataType": 1, "value": 7}, null])"));

    // Item types are found by their numeric id in the table passed in, so reading needs the table
    // while writing does not.
    const VDataRef read = VDataTypeObjectList::instance()->createFromJson(list.toJson(), ngtest::dataTypes());
    ASSERT_TRUE(isObjectList(read));
    // The cast is unchecked and relies on the type assertion just above.
    const auto& items = static_cast<VObjectListData*>(read.data())->items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0].isNull());
    EXPECT_EQ(intOf(items[1]), 7);
    EXPECT_TRUE(items[2].isNull());
}

TEST(ObjectList, CloneSharesItemsUntilOneIsWritten)
{
    VDataRef item = makeInt(3);
    VDataRef a = makeObjectList({item});
    VDataRef b = a;
    b.detach();
    EXPECT_NE(a.data(), b.data());
    // Detaching first makes this list b's own. The item itself still has three handles: `item`,
    // the entry in `a` and the entry in `b`.
    auto& itemsOfB = static_cast<VObjectListData*>(b.data())->mutableItems();
    EXPECT_EQ(itemsOfB.at(0), item);

    // An item written through the clone is cloned itself: a still sees 3.
    static_cast<IntData*>(itemsOfB[0].dataForWrite())->value = 4;
    EXPECT_EQ(intOf(static_cast<VObjectListData*>(a.data())->items().at(0)), 3);
    EXPECT_EQ(intOf(item), 3);
    EXPECT_EQ(intOf(itemsOfB.at(0)), 4);
}

TEST(ObjectList, MalformedDocumentsReadAsNull)
{
    // The last document below builds a valid Int before it meets the bad element, so this baseline
    // shows whether that Int is released on failure.
    const int before = registryCount();
    const char* cases[] = {
        R"({})",                                   // not an array
        R"([5])",                                  // element neither null nor object
        R"([{"value": 1}])",                       // no data type
        R"([{"dataType": "7"}])",                  // data type not a number
        R"([{"dataType": 99, "value": 1}])",       // unknown data type
        R"([{"dataType": 1}])",                    // no value
        R"([{"dataType": 1, "value": "x"}])",      // value the kind cannot read
        R"([{"dataType": 1.5, "value": 1}])",      // fractional id
        R"([{"dataType": 1, "value": 1}, [], 2])", // a good item before a bad one
    };
    for (const char* text : cases) {
        EXPECT_TRUE(
            VDataTypeObjectList::instance()->createFromJson(ngtest::jsonValue(text), ngtest::dataTypes()).isNull())
            << text;
    }
    // Nothing half-built stays alive.
    EXPECT_EQ(registryCount(), before);
}

TEST(ObjectList, DeepNestingIsRefusedNotRecursedWithoutEnd)
{
    // Starts from an empty array and wraps it `depth` times as the value of a list item; 21 is the
    // id under which lists are read. nested(1) is [{"dataType": 21, "value": []}], so there is one
    // more array than `depth`.
    auto nested = [](int depth) {
        QJsonValue value = QJsonArray();
        for (int i = 0; i < depth; ++i)
            value = QJsonArray{QJsonObject{{"dataType", 21}, {"value", value}}};
        return value;
    };
    const auto* type = VDataTypeObjectList::instance();
    EXPECT_FALSE(type->createFromJson(nested(10), ngtest::dataTypes()).isNull());
    // Going past the limit must end in null, like any other malformed document.
    EXPECT_TRUE(
        type->createFromJson(nested(VDataTypeObjectList::maxObjectListDepth + 1), ngtest::dataTypes()).isNull());
    // The guard is released after a refusal.
    EXPECT_FALSE(type->createFromJson(nested(10), ngtest::dataTypes()).isNull());
}
