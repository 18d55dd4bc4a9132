/*
 * Runs the command that replaces both sides' point lists against an in-memory holder and checks
 * what execute, undo and redo leave behind. The holder takes the page's place: lists pass in and
 * out of it through points() and setPoints(), while the tests set and compare its lists directly.
 * Two tests pass commands to a stack and step through its history. The other two call a composite
 * by hand, in the order execute, undo, redo.
 */
#include "modules/commands/VCommandsController.h"
#include "modules/pointcorrespondence/VCmdModifyPointOnTr.h"

#include <gtest/gtest.h>

using Velm::VPointOnTriangle;
using Points = QVector<VPointOnTriangle>;

namespace {

// The two sides' committed lists, as the page keeps them.
class Sides : public VelmPlugin::PointListsHolder
{
public:
    Points points(int side) const override { return lists[side]; }
    void setPoints(const Points& points, int side) override
    {
        lists[side] = points;
        ++writes;
    }

    Points lists[2];
    // Counts single-side writes, so that a test can tell no write at all from a write of an equal
    // list.
    int writes = 0;
};

// One change as the page makes it: a composite with one update of both lists.
VelmPlugin::VCmdModifyPointOnTr* change(Sides& sides, const Points& left, const Points& right)
{
    // The tests never delete the result; they hand it to doCommand().
    auto* command = new VelmPlugin::VCmdModifyPointOnTr(&sides);
    command->addUpdatePoints(left, right);
    return command;
}

const Points kA{{0, 0.2f, 0.3f}};
// The lists differ in triangles, and this one in length too, so a restore from the wrong list or
// side cannot compare equal.
const Points kB{{1, 0.5f, 0.5f}, {2, 0.0f, 1.0f}};
const Points kC{{5, 0.1f, 0.1f}};

} // namespace

TEST(PointListCommands, UndoRestoresBothSidesAsFoundAtExecute)
{
    Sides sides;
    sides.lists[0] = kA;
    sides.lists[1] = kB;
    Velm::VCommandsController stack(-1);
    // Built before the page changes further: the snapshot is taken at execute.
    auto* command = change(sides, kC, kB);
    sides.lists[1] = kC;
    stack.doCommand(command);
    EXPECT_EQ(sides.lists[0], kC);
    EXPECT_EQ(sides.lists[1], kB);

    // Side 1 held kB when the command was built and kC when it ran, so getting kC back tells the
    // two moments apart.
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(sides.lists[0], kA);
    EXPECT_EQ(sides.lists[1], kC);
    ASSERT_TRUE(stack.redo());
    EXPECT_EQ(sides.lists[0], kC);
    EXPECT_EQ(sides.lists[1], kB);
}

TEST(PointListCommands, UndoingTheSecondOfTwoChangesRestoresTheFirstResult)
{
    Sides sides;
    Velm::VCommandsController stack(-1);
    // The three changes leave (kA, empty), then (kA, kB), then (empty, kB); the undos below walk
    // back through these states.
    stack.doCommand(change(sides, kA, {}));
    stack.doCommand(change(sides, kA, kB));
    stack.doCommand(change(sides, {}, kB));

    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(sides.lists[0], kA);
    EXPECT_EQ(sides.lists[1], kB);
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(sides.lists[0], kA);
    EXPECT_TRUE(sides.lists[1].isEmpty());
    ASSERT_TRUE(stack.undo());
    EXPECT_TRUE(sides.lists[0].isEmpty());
    EXPECT_FALSE(stack.undo());
    while (stack.redo()) {
    }
    EXPECT_TRUE(sides.lists[0].isEmpty());
    EXPECT_EQ(sides.lists[1], kB);
}

TEST(PointListCommands, SubCommandsUndoInReverseOrder)
{
    Sides sides;
    VelmPlugin::VCmdModifyPointOnTr command(&sides);
    command.addUpdatePoints(kA, kA);
    command.addUpdatePoints(kB, kC);
    EXPECT_EQ(command.execute().failed, 0);
    EXPECT_EQ(sides.lists[0], kB);
    EXPECT_EQ(sides.lists[1], kC);
    // Reverse order ends at the first sub-command's snapshot: the start.
    command.undo();
    EXPECT_TRUE(sides.lists[0].isEmpty());
    EXPECT_TRUE(sides.lists[1].isEmpty());
    command.redo();
    EXPECT_EQ(sides.lists[0], kB);
    EXPECT_EQ(sides.lists[1], kC);
}

TEST(PointListCommands, EmptyCompositeSucceedsAndChangesNothing)
{
    Sides sides;
    sides.lists[0] = kA;
    VelmPlugin::VCmdModifyPointOnTr command(&sides);
    const Velm::VCommandResult result = command.execute();
    EXPECT_EQ(result.failed, 0);
    EXPECT_TRUE(result.message.isEmpty());
    command.undo();
    command.redo();
    // A write of the same list would pass the comparison below but not this count.
    EXPECT_EQ(sides.writes, 0);
    EXPECT_EQ(sides.lists[0], kA);
}
