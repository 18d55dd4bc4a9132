#pragma once
// A user at the modal windows a widget test opens (file dialogs, message boxes, pop-ups),
// acting from inside their event loops, and a home as on a first login for the file
// dialogs to start in.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace kittest {

// Whether the window is on the screen (exposed), as a user sees it, to be answered.
// Until then the window system may still report sizes the window was given before its
// last one (a message box opens at the size of a child widget, 100 x 30, before it fits
// its text), and Qt resizes the widget to each; a click aimed at a button from such a
// size lands beside the window, and the button never sees it.
inline bool onTheScreen(const QWidget* window)
{
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle && handle->isExposed();
}

// HOME points at a fresh empty folder (no "Documents" in it) and no user-dirs file names
// other folders, as on a first login; both variables are restored at the end.
class FirstLoginHome
{
public:
    FirstLoginHome()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(".config")));
    }
    ~FirstLoginHome()
    {
        for (const Saved& saved : m_saved) {
            if (saved.set)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    FirstLoginHome(const FirstLoginHome&) = delete;
    FirstLoginHome& operator=(const FirstLoginHome&) = delete;
    QString path() const { return QDir(m_dir.path()).absolutePath(); }

private:
    struct Saved
    {
        const char* name;
        bool set;
        QByteArray value;
    };
    QTemporaryDir m_dir;
    QVector<Saved> m_saved;
};

// Looks at the window in front every 20 ms while it lives. A modal window seen for the
// first time is answered (answer()); one already answered that is in front again once no
// answer is under way (the window it opened has just closed, say) is handed to
// answerAgain(), once. Each runs after the tick that saw the window: a window it opens
// runs its loop inside it, and the timer does not fire again until that tick has returned.
// A window is looked at only once it is on the screen (see onTheScreen).
class ModalWindowUser
{
public:
    ModalWindowUser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { act(); });
        m_timer.start(20);
    }
    virtual ~ModalWindowUser() = default;
    ModalWindowUser(const ModalWindowUser&) = delete;
    ModalWindowUser& operator=(const ModalWindowUser&) = delete;

    // The work under test has ended: later windows are not this user's.
    void stop() { m_timer.stop(); }

    // What the file dialog showed when answered: its folder and the name filled in.
    QString shownFolder;
    QString filledName;
    // "text|informative text" of every message box answered.
    QStringList boxes;
    // Modal windows still open after they were answered (closed by answerAgain()).
    QStringList leftOpen;

protected:
    virtual void answer(QWidget* modal) = 0;
    // By default: notes the window (its class) and rejects it.
    virtual void answerAgain(QWidget* modal)
    {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            leftOpen.append(QString::fromLatin1(modal->metaObject()->className()));
            dialog->reject();
        }
    }

    // Notes what the file dialog shows.
    void readFileDialog(QFileDialog* files)
    {
        shownFolder = files->directory().absolutePath();
        auto* nameField = files->findChild<QLineEdit*>("fileNameEdit");
        filledName = nameField ? nameField->text() : QStringLiteral("<no name field>");
    }

    // Types `name` where the file dialog's focus is and presses Return; `typed` (when
    // given) runs between the two. The widget typed into, or null when none of the
    // dialog has the focus (nothing is typed then).
    static QWidget* typeIntoFileDialog(QFileDialog* files, const QString& name, const std::function<void()>& typed = {})
    {
        QWidget* focused = files->focusWidget();
        if (!focused)
            return nullptr;
        QTest::keyClicks(focused, name);
        if (typed)
            typed();
        QTest::keyClick(focused, Qt::Key_Return);
        return focused;
    }

    // Notes the box's texts.
    void readBox(QMessageBox* box) { boxes.append(box->text() + QLatin1Char('|') + box->informativeText()); }

private:
    void act()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (!onTheScreen(modal))
            return;
        const bool again = m_answered.contains(modal);
        if (again && (m_answering > 0 || m_answeredAgain.contains(modal)))
            return;
        (again ? m_answeredAgain : m_answered).append(modal);
        ++m_answering;
        QPointer<QWidget> answering(modal);
        QTimer::singleShot(0, &m_timer, [this, answering, again] {
            if (answering) {
                if (again)
                    answerAgain(answering);
                else
                    answer(answering);
            }
            --m_answering;
        });
    }

    QTimer m_timer;
    QList<QPointer<QWidget>> m_answered;
    QList<QPointer<QWidget>> m_answeredAgain;
    // Answers scheduled or running.
    int m_answering = 0;
};

// The user at the modal windows a save opens. In the file dialog: notes the folder it
// shows and the name filled in, moves the type list `filterSteps` entries down with the
// arrow key, types `name` where the focus is (a name with a folder in it is pasted into
// the name field) and presses Return; the name field offers no list of matching names. In a message box: notes
// "text|informative text" and clicks `boxAnswer`, or the box's escape button when it has
// no such button. Other windows (the pop-up a save was started from, say) are left alone;
// a file dialog or box still open after its answer is noted with the name in its name
// field and closed.
class SaveUser : public ModalWindowUser
{
public:
    explicit SaveUser(const QString& name, int filterSteps = 0,
                      QMessageBox::StandardButton boxAnswer = QMessageBox::Yes)
        : m_name(name), m_filterSteps(filterSteps), m_boxAnswer(boxAnswer)
    {}

    // The object name of the widget the name was typed into.
    QString typedInto;

protected:
    void answer(QWidget* modal) override
    {
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            readFileDialog(files);
            auto* types = files->findChild<QComboBox*>("fileTypeCombo");
            for (int i = 0; types && i < m_filterSteps; ++i)
                QTest::keyClick(types, Qt::Key_Down);
            QWidget* focused = files->focusWidget();
            typedInto = focused ? focused->objectName() : QString();
            // The name field's list of matching names loads folders on a thread and may
            // pop up between the typing and Return, which it would then take for itself;
            // what a save is checked on is the name, not that list.
            auto* nameField = files->findChild<QLineEdit*>("fileNameEdit");
            if (nameField)
                nameField->setCompleter(nullptr);
            if (nameField && m_name.contains(QLatin1Char('/'))) {
                // A path is pasted whole: typed key by key, the dialog selects each folder
                // the text passes through once it has read that folder, and Return then
                // opens the first one selected.
                nameField->setFocus(Qt::OtherFocusReason);
                nameField->setText(m_name);
                QTest::keyClick(nameField, Qt::Key_Return);
            } else {
                typeIntoFileDialog(files, m_name);
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            readBox(box);
            QAbstractButton* button = box->button(m_boxAnswer);
            if (!button)
                button = box->escapeButton();
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
            else
                box->reject();
        }
    }

    void answerAgain(QWidget* modal) override
    {
        if (!qobject_cast<QFileDialog*>(modal) && !qobject_cast<QMessageBox*>(modal))
            return;
        auto* nameField = modal->findChild<QLineEdit*>("fileNameEdit");
        leftOpen.append(QString::fromLatin1(modal->metaObject()->className())
                        + (nameField ? " " + nameField->text() : QString()));
        static_cast<QDialog*>(modal)->reject();
    }

private:
    QString m_name;
    int m_filterSteps;
    QMessageBox::StandardButton m_boxAnswer;
};

} // namespace kittest
