/*
 * Checks an undo stack by running small commands against a plain document and comparing its value,
 * a log of calls and the set of commands still alive. doCommand takes a heap-allocated command,
 * executes it and keeps it for undo and redo; the stack deletes it when it fails, is evicted,
 * falls off the redo branch or outlives its use at destruction. Commands write to the document
 * even from their destructor, so each test declares the document before the stack, which makes it
 * the last to go.
 */
#include "modules/commands/VCommandsController.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using Velm::VCommand;
using Velm::VCommandResult;
using Velm::VCommandsController;

namespace {

// The document the commands change, and a record of what the stack did to them.
struct Document
{
    // Undoing a complete history must bring this back to 0.
    int value = 0;
    QStringList calls;
    std::set<QString> alive;
};

// Sets the document's value; undo puts back the value found at execute.
class SetValue : public VCommand
{
public:
    // The value also forms the name, so SetValue(doc, 4) is "set4". Names are the keys in alive,
    // so commands living at the same time need different values.
    SetValue(Document& doc, int value, bool fail = false, const QString& message = QString())
        : VCommand(QStringLiteral("set%1").arg(value)), m_doc(doc), m_value(value), m_fail(fail), m_message(message)
    {
        m_doc.alive.insert(name());
    }
    // Erasing the name lets a test see exactly when the stack deletes a command.
    ~SetValue() override { m_doc.alive.erase(name()); }

    VCommandResult execute() override
    {
        m_doc.calls << name() + ":execute";
        // Failure returns before the document or m_old is touched, so there is nothing to undo.
        if (m_fail)
            return VCommandResult(1, m_message);
        // The old value must be saved before the assignment below, or undo would restore the new
        // one.
        m_old = m_doc.value;
        m_doc.value = m_value;
        return VCommandResult(0);
    }
    void undo() override
    {
        m_doc.calls << name() + ":undo";
        m_doc.value = m_old;
    }
    // m_old is left alone: redo starts from the same value that execute found, so a later undo
    // still restores the right one.
    void redo() override
    {
        m_doc.calls << name() + ":redo";
        m_doc.value = m_value;
    }

private:
    Document& m_doc;
    int m_value;
    bool m_fail;
    QString m_message;
    int m_old = 0;
};

// Closes every modal box that opens while it lives and records its title and text.
class BoxWatcher
{
public:
    // A modal box holds up its caller until it is closed, so the test could not close it
    // afterwards. The timer keeps firing in the box's own event loop and accepts it from there.
    BoxWatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Title and text are recorded before accept, while the box is sure to exist.
                m_boxes << box->windowTitle() + "|" + box->text();
                box->accept();
            }
        });
        m_timer.start(10);
    }
    const QStringList& boxes() const { return m_boxes; }

private:
    QTimer m_timer;
    QStringList m_boxes;
};

} // namespace

TEST(VCommandsController, NewCommandAfterUndoDropsTheRedoBranch)
{
    Document doc;
    // A limit of -1 means that no command is evicted.
    VCommandsController stack(-1);
    for (int v = 1; v <= 3; ++v)
        stack.doCommand(new SetValue(doc, v));
    EXPECT_TRUE(stack.undo());
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(doc.value, 1);
    // The index points at the last command still applied: set1, at position 0.
    EXPECT_EQ(stack.currentIndex(), 0);
    EXPECT_TRUE(stack.canRedo());

    stack.doCommand(new SetValue(doc, 4));
    EXPECT_EQ(doc.value, 4);
    // set2 and set3 were undone, so doing set4 deletes them and leaves set1 and set4.
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(doc.alive, (std::set<QString>{"set1", "set4"}));
    EXPECT_FALSE(stack.redo());
    EXPECT_TRUE(stack.undo());
    // set4 ran when the value was 1, so its undo returns there and not to 3.
    EXPECT_EQ(doc.value, 1);
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(doc.value, 0);
    EXPECT_FALSE(stack.undo());
    EXPECT_FALSE(stack.canUndo());
}

TEST(VCommandsController, UndoAndRedoAlternateOnTheSameObjectWhichExecutesOnce)
{
    Document doc;
    VCommandsController stack(-1);
    stack.doCommand(new SetValue(doc, 7));
    EXPECT_TRUE(stack.undo());
    EXPECT_TRUE(stack.redo());
    EXPECT_TRUE(stack.undo());
    EXPECT_TRUE(stack.redo());
    EXPECT_FALSE(stack.redo());
    EXPECT_EQ(doc.value, 7);
    // Only the first run calls execute; every later step forward is a redo on the same object.
    EXPECT_EQ(doc.calls, QStringList({"set7:execute", "set7:undo", "set7:redo", "set7:undo", "set7:redo"}));
}

TEST(VCommandsController, BoundedStackEvictsTheOldestCommand)
{
    Document doc;
    VCommandsController stack(2);
    for (int v = 1; v <= 3; ++v)
        stack.doCommand(new SetValue(doc, v));
    // The third command exceeds the limit of 2, so set1 is deleted.
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(doc.alive, (std::set<QString>{"set2", "set3"}));
    EXPECT_TRUE(stack.undo());
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(doc.value, 1); // what set2 found; set1 itself can no longer be undone
    EXPECT_FALSE(stack.undo());
    // Redo of the whole kept history, then a new command: the redo branch is
    // gone first, so nothing more is evicted than needed.
    EXPECT_TRUE(stack.redo());
    stack.doCommand(new SetValue(doc, 5));
    // Dropping the undone set3 leaves set2 alone, and adding set5 makes two, so the limit is met
    // without evicting set2.
    EXPECT_EQ(doc.alive, (std::set<QString>{"set2", "set5"}));
}

TEST(VCommandsController, UnboundedStackKeepsEveryCommand)
{
    Document doc;
    VCommandsController stack(-1);
    const int n = 500;
    for (int v = 1; v <= n; ++v)
        stack.doCommand(new SetValue(doc, v));
    EXPECT_EQ(stack.count(), n);
    int undone = 0;
    // undo returns false once nothing is left, which ends the loop and makes the count equal to
    // the commands kept.
    while (stack.undo())
        ++undone;
    EXPECT_EQ(undone, n);
    EXPECT_EQ(doc.value, 0);
}

TEST(VCommandsController, FailedCommandIsDeletedAndLeavesTheHistory)
{
    struct Case
    {
        QString message;
        QStringList boxes;
    };
    // A failure without a message stays silent; one with a message opens a box titled after the
    // command.
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral("Not possible"), {"Command set9|Not possible"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        Document doc;
        VCommandsController stack(-1);
        stack.doCommand(new SetValue(doc, 1));
        stack.doCommand(new SetValue(doc, 2));
        // Leaves set1 applied and set2 waiting for redo, so that the failure has a redo branch it
        // could damage.
        stack.undo();
        // Created after the setup commands, so it counts only the failing one, which is still
        // announced.
        QSignalSpy executed(&stack, &VCommandsController::commandExecuted);
        BoxWatcher watcher;

        const VCommandResult result = stack.doCommand(new SetValue(doc, 9, true, c.message));
        EXPECT_NE(result.failed, 0);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(executed.count(), 1);
        EXPECT_EQ(watcher.boxes(), c.boxes);
        EXPECT_EQ(doc.alive.count("set9"), 0u);
        // The redo branch survives a failure.
        EXPECT_EQ(stack.count(), 2);
        EXPECT_EQ(stack.currentIndex(), 0);
        EXPECT_TRUE(stack.redo());
        EXPECT_EQ(doc.value, 2);
    }
}

TEST(VCommandsController, SignalsOnlyWhenSomethingHappened)
{
    Document doc;
    VCommandsController stack(-1);
    QSignalSpy executed(&stack, &VCommandsController::commandExecuted);
    EXPECT_FALSE(stack.undo());
    EXPECT_FALSE(stack.redo());
    EXPECT_EQ(executed.count(), 0);
    stack.doCommand(new SetValue(doc, 1));
    stack.undo();
    stack.redo();
    // One signal each for the command, its undo and its redo; the two refused calls above added
    // none.
    EXPECT_EQ(executed.count(), 3);
}

TEST(VCommandsController, DestroyingTheStackDeletesTheRedoBranchToo)
{
    Document doc;
    {
        VCommandsController stack(-1);
        for (int v = 1; v <= 3; ++v)
            stack.doCommand(new SetValue(doc, v));
        stack.undo();
        stack.undo();
        // The two undone commands are still owned by the stack, so all three are alive until the
        // scope ends.
        EXPECT_EQ(doc.alive.size(), 3u);
    }
    EXPECT_TRUE(doc.alive.empty());
}

TEST(VCommandsController, PostedCommandRunsAfterTheCurrentEvent)
{
    Document doc;
    VCommandsController stack(-1);
    emit stack.posted(new SetValue(doc, 3));
    // Emitting the signal only hands the command over; it runs and enters the history once events
    // are processed.
    EXPECT_EQ(doc.value, 0);
    EXPECT_EQ(stack.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(doc.value, 3);
    EXPECT_EQ(stack.count(), 1);
}
