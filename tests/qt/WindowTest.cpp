// WindowTest.cpp: the window driven in-process as a person would, on simulated boards.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <limits>
#include <memory>

#include "tests/ExpectedBehaviour.h"
#include "tests/ExpectedLayout.h"
#include "tests/SimFolder.h"
#include "tests/qt/ModalBoxWatcher.h"
#include "ui/qt/eepromWrite.h"

// Drives a real TForm1 with synthesized keys and clicks, and compares what it shows, where its
// controls stand and what the simulated board holds with tables of expected values. For each test,
// init builds a box watcher, a folder with one board and then the form, and cleanup takes them
// down and fails the test if a message box was left unclaimed. Within a test the steps build on
// one another. A second class covers the start without a board, and main runs both classes under
// one QApplication.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // Finds a control by object name and type. A missing one ends the whole run through qFatal, so
    // callers never get a null pointer.
    template <typename T>
    T* control(const char* name) {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        if (!found) qFatal("no control named %s", name);
        return found;
    }
    QPushButton* writeBtn() { return control<QPushButton>("writeBtn"); }
    QLineEdit* dataEdit() { return control<QLineEdit>("dataEdit"); }
    QLineEdit* addrEdit() { return control<QLineEdit>("addrEdit"); }
    QString status() { return control<QStatusBar>("StatusBar1")->currentMessage(); }

    // Deletes the old text by a key of its own instead of typing over the selection, so that an
    // empty text also leaves the field empty. The rest arrives key by key, so the window reacts to
    // each character.
    void retype(const QString& text) {
        dataEdit()->selectAll();
        QTest::keyClick(dataEdit(), Qt::Key_Delete);
        QTest::keyClicks(dataEdit(), text);
    }

    QRect placeOf(const char* name) {
        auto* widget = control<QWidget>(name);
        // Mapped to the form, since a widget's own position is relative to its parent, which need
        // not be the form.
        return QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size());
    }

    static QRect rect(const tarvik_test::Box& box) {
        return {box.left, box.top, box.width, box.height};
    }

    // Every control where the design puts it once the client area has grown.
    void checkPlaces(const tarvik_test::Box (&places)[8]) {
        // The places run parallel to kExpectedControls: entry i belongs to control i. A failed
        // QVERIFY2 marks the test as failed but returns only from this helper, so the calling test
        // goes on.
        for (std::size_t i = 0; i < std::size(tarvik_test::kExpectedControls); ++i) {
            const tarvik_test::ExpectedControl& c = tarvik_test::kExpectedControls[i];
            const QRect place = placeOf(c.name);
            // The size of such a control follows from its font and text, so only its top left
            // corner is fixed.
            if (c.sizedToText) {
                QVERIFY2(place.topLeft() == rect(places[i]).topLeft(), c.name);
            } else {
                QVERIFY2(place == rect(places[i]), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                                  .arg(c.name)
                                                                  .arg(place.x())
                                                                  .arg(place.y())
                                                                  .arg(place.width())
                                                                  .arg(place.height())));
            }
        }
    }

    std::unique_ptr<tarvik_test::SimFolder> sim;
    std::unique_ptr<tarvik_test::ModalBoxWatcher> boxes;
    std::unique_ptr<TForm1> form;

    // The write button and the status line read as `shown` says, after `when`.
    void expectShown(const tarvik_test::Shown& shown, const char* when) {
        auto reading = [](const QString& caption, bool enabled, const QString& status) {
            // The three-argument arg fills all places in one pass, so a percent sign and digit
            // inside a caption or status is not taken for a place marker.
            return QStringLiteral("\"%1\" %2, status \"%3\"")
                .arg(caption, enabled ? "enabled" : "disabled", status);
        };
        // A status too long to spell out is not looked at.
        const QString seen = reading(writeBtn()->text(), writeBtn()->isEnabled(),
                                     shown.status ? status() : QString());
        const QString expected = reading(QString::fromUtf16(shown.caption), shown.enabled,
                                         shown.status ? QString::fromUtf16(shown.status) : QString());
        // Caption, enabled state and status are compared as one string, so a failure shows all
        // three at once. It returns only from this helper, and later steps of the test still run.
        QVERIFY2(seen == expected,
                 qPrintable(QStringLiteral("%1: %2, expected %3").arg(when, seen, expected)));
    }

private slots:
    void init() {
        // In place before anything can open a box, so that no test waits on one.
        boxes = std::make_unique<tarvik_test::ModalBoxWatcher>();
        sim = std::make_unique<tarvik_test::SimFolder>();
        // The board must be there before the form is made, because the constructor of TForm1 runs
        // the device check and would open the warning box.
        sim->Attach(1);
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() {
        form.reset();
        sim.reset();
        // Any box that a test did not fetch with take() fails it here, so a test that expects a
        // box must take it and not just look at seen(). On failure this returns early, and the
        // next init replaces the old watcher.
        QCOMPARE(boxes->take().size(), 0);
        boxes.reset();
    }

    void startsWithTheStoredStateAndRunsNoCheck() {
        expectShown(tarvik_test::kAtStart, "at start");
        const auto* memo = control<QPlainTextEdit>("Memo1");
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // A QLineEdit stops at 32767 characters unless told otherwise, which would cut long data
        // short.
        QCOMPARE(dataEdit()->maxLength(), std::numeric_limits<int>::max());
    }

    void controlsMatchTheDesign() {
        QCOMPARE(form->size(), QSize(tarvik_test::kClientWidth, tarvik_test::kClientHeight));
        QCOMPARE(form->windowTitle(), QString::fromUtf16(tarvik_test::kCaption));
        QCOMPARE(form->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form->font().pixelSize(), 11);
        // checkPlaces wants a plain array of eight boxes, so the designed ones are copied out of
        // the control table.
        tarvik_test::Box designed[8];
        for (std::size_t i = 0; i < std::size(designed); ++i)
            designed[i] = tarvik_test::kExpectedControls[i].box;
        checkPlaces(designed);
        for (const tarvik_test::ExpectedControl& c : tarvik_test::kExpectedControls) {
            auto* widget = control<QWidget>(c.name);
            QVERIFY2(widget->isEnabled() == c.enabled, c.name);
            // The focus policy is a set of flags, so only the Tab bit is tested. A negative
            // tabOrder stands for a control that Tab must skip.
            QVERIFY2(((widget->focusPolicy() & Qt::TabFocus) != 0) == (c.tabOrder >= 0), c.name);
            if (c.text) {
                // These classes do not derive from one another, so at most one cast succeeds. A
                // control of another class would compare as an empty text.
                QString text;
                if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
                if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
                if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
                if (auto* bar = qobject_cast<QStatusBar*>(widget)) text = bar->currentMessage();
                QCOMPARE(text, QString::fromUtf16(c.text));
            }
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
                QVERIFY2((vertical == Qt::AlignBottom) == c.textAtBottom, c.name);
                // Makes up for checkPlaces, which leaves out the size of these labels.
                if (c.sizedToText) QCOMPARE(label->size(), label->sizeHint());
            }
        }
        const auto* memo = control<QPlainTextEdit>("Memo1");
        QCOMPARE(memo->font().family(), QStringLiteral("Verdana"));
        QCOMPARE(memo->font().pixelSize(), 12);
        QStringList lines;
        for (const std::u16string& line : tarvik_test::kInstructionLines)
            lines << QString::fromStdU16String(line);
        QCOMPARE(memo->toPlainText().split(u'\n'), lines);
        QVERIFY(control<QStatusBar>("StatusBar1")->isSizeGripEnabled());
    }

    // A screen reader names each field after the label that stands before it.
    void fieldsAreNamedByTheirLabels() {
        auto name = [this](const char* field) {
            return QAccessible::queryAccessibleInterface(control<QWidget>(field))
                ->text(QAccessible::Name);
        };
        QCOMPARE(name("dataEdit"), QStringLiteral("Data to Write"));
        QCOMPARE(name("addrEdit"), QStringLiteral("EEPROM Address to read/write (0 to 1FF):"));
    }

    // A text that does not fit its control is cut off on the screen, so it must fit whole.
    void everyTextFitsItsControl() {
        retype(QStringLiteral("zz"));  // the widest caption
        for (auto* label : form->findChildren<QLabel*>()) {
            // With TextShowMnemonic the ampersand is measured as it is drawn, as an underline that
            // takes no width.
            const QSize needed = label->fontMetrics().size(Qt::TextShowMnemonic, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(label->objectName()));
        }
        const QSize needed =
            writeBtn()->fontMetrics().size(Qt::TextShowMnemonic, writeBtn()->text());
        // Strictly smaller, unlike the labels, because the button draws its frame around the
        // caption.
        QVERIFY(needed.width() < writeBtn()->width() && needed.height() < writeBtn()->height());
    }

    // Tab from the data field visits each enabled control in the table's tab order and leaves
    // the instructions again; Shift+Tab goes back.
    void tabMovesThroughTheTabOrder() {
        // Without an active window the application has no focus widget, and the checks below would
        // get a null pointer.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), dataEdit());
        QStringList forward;
        // Three presses make a full round, from the data field over the button and the memo back
        // to the data field. The fourth shows that the round starts again.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(forward, QStringList({"writeBtn", "Memo1", "dataEdit", "writeBtn"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), dataEdit());
        QCOMPARE(control<QPlainTextEdit>("Memo1")->toPlainText().split(u'\n').size(), 7);
    }

    // As in a Windows edit field that gets the focus, the first keystroke replaces the data.
    void startsInTheDataFieldWithItsTextSelected() {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), dataEdit());
        // Nothing is selected here first: the 5 replaces the old text only if the window itself
        // selected it at the start.
        QTest::keyClicks(dataEdit(), QStringLiteral("5"));
        QCOMPARE(dataEdit()->text(), QStringLiteral("5"));
        // A single digit already counts as one whole byte.
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write (1h bytes)"));
    }

    // The whole table of keystrokes, one after the other, from an emptied data field.
    void everyKeystrokeUpdatesCaptionAndStatus() {
        dataEdit()->clear();
        // The steps add up: each expected state belongs to all the keys typed so far, so the order
        // of the table matters.
        for (const tarvik_test::Keystroke& step : tarvik_test::kKeystrokes) {
            QTest::keyClicks(dataEdit(), QString(QChar(step.key)));
            expectShown(step.shown, step.name);
        }
    }

    void deletingAllTextOffersZeroBytes() {
        dataEdit()->selectAll();
        QTest::keyClick(dataEdit(), Qt::Key_Backspace);
        expectShown(tarvik_test::kEmptyData, "all deleted");
    }

    // Each scenario that both windows run, step by step.
    void behavesAsExpected_data() {
        QTest::addColumn<int>("scenario");
        // A row carries only the index; the test looks the scenario up in the same table.
        for (std::size_t i = 0; i < tarvik_test::kScenarios.size(); ++i)
            QTest::newRow(tarvik_test::kScenarios[i].name) << static_cast<int>(i);
    }

    void behavesAsExpected() {
        QFETCH(int, scenario);
        using tarvik_test::TAction;
        int n = 0;
        for (const tarvik_test::Step& step :
             tarvik_test::kScenarios[static_cast<std::size_t>(scenario)].steps) {
            // Kept in a variable because constData() is used until the end of the step. Steps are
            // counted from 1.
            const QByteArray when = QByteArray("step ") + QByteArray::number(++n);
            switch (step.action) {
                case TAction::kRetypeData:
                    // The length is passed along because fromUtf16 would otherwise stop at the
                    // first NUL. The text is then repeated: "3c" with a repeat of 3 is typed as
                    // "3c3c3c".
                    retype(QString::fromUtf16(step.text.data(), static_cast<qsizetype>(step.text.size()))
                               .repeated(step.repeat));
                    break;
                case TAction::kSetAddress:
                    // Set directly, which works whether or not the field accepts keystrokes.
                    addrEdit()->setText(QString::fromUtf16(step.text.data(),
                                                           static_cast<qsizetype>(step.text.size())));
                    break;
                case TAction::kClick:
                    QTest::mouseClick(writeBtn(), Qt::LeftButton);
                    break;
                case TAction::kAltW:
                    // Alt+W comes from the ampersand in the button's caption, and such shortcuts
                    // reach only an active window.
                    form->activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(form.get()));
                    QTest::keyClick(dataEdit(), Qt::Key_W, Qt::AltModifier);
                    // A mnemonic presses the button visibly, so the click comes a moment later.
                    QTRY_COMPARE(status(), QString::fromUtf16(step.shown.status));
                    break;
                case TAction::kFailNextWrite:
                    // Nothing is clicked in this step, so the checks below see the window and the
                    // board as the steps before left them. The code shows its effect in a later
                    // step that writes.
                    QCOMPARE(sim->boards().FailNextWrite("board1", step.code), 0u);
                    break;
            }
            expectShown(step.shown, when.constData());
            const zonbrel_sim::Eeprom board = sim->Read("board1");
            // Compares the whole board after each step, not just the bytes the step lists. With
            // four bytes listed, offsets 0 to 3 must match them and everything from offset 4 on
            // must still be 0xFF, so a stray write is caught too.
            for (std::size_t i = 0; i < board.size(); ++i)
                QVERIFY2(board[i] == (i < step.board.size() ? step.board[i] : 0xFF), when.constData());
            // Empty means that the step says nothing about the data field, not that the field must
            // be empty.
            if (!step.data.empty()) {
                QCOMPARE(dataEdit()->text(), QString::fromUtf16(step.data.data(),
                                                                static_cast<qsizetype>(step.data.size())));
            }
        }
    }

    void enterOnTheFocusedButtonWrites() {
        retype(QStringLiteral("3c"));
        writeBtn()->setFocus();
        QTest::keyClick(writeBtn(), Qt::Key_Return);
        QCOMPARE(status(), QStringLiteral("Data written to EEPROM: 3C "));
    }

    void enterInTheDataFieldWritesNothing() {
        retype(QStringLiteral("3c"));
        QTest::keyClick(dataEdit(), Qt::Key_Return);
        QCOMPARE(status(), QStringLiteral("Data that will be written: 3C "));
        // The status could be right while the board was written all the same, so the board is read
        // as well: its first byte is still 0xFF.
        QCOMPARE(sim->Read("board1")[0], 0xFF);
    }

    void screenReaderHearsTheStatusLine() {
        // Writes the data that the window starts with, since nothing was typed before.
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        QAccessibleInterface* status =
            QAccessible::queryAccessibleInterface(control<QStatusBar>("StatusBar1"));
        QCOMPARE(status->text(QAccessible::Name),
                 QStringLiteral("Data written to EEPROM: 01 D0 01 61 "));
    }

    void errorInAHandlerIsReportedAndTheWindowGoesOn() {
        retype(QStringLiteral("01 zz"));
        QTest::mouseClick(writeBtn(), Qt::LeftButton);  // disabled: nothing happens
        QCOMPARE(boxes->seen().size(), 0);
        // Forced on, since the window keeps the button disabled for such data. Only so does the
        // click reach the handler with a text that cannot be converted.
        writeBtn()->setEnabled(true);
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        // Takes the box out of the watcher, or cleanup would count it as unexpected.
        const QList<tarvik_test::SeenBox> seen = boxes->take();
        QCOMPARE(seen.size(), 1);
        // Only the part that fails is named, with a dollar sign before it; the valid 01 is not
        // mentioned.
        QCOMPARE(seen.first().text, QStringLiteral("'$zz' is not a valid integer value"));
        QCOMPARE(seen.first().icon, QMessageBox::Critical);
        QCOMPARE(seen.first().buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        QCOMPARE(status(), QStringLiteral("Error in data."));
        // The same form must still accept data and write it after the error.
        retype(QStringLiteral("07"));
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Data written to EEPROM: 07 "));
    }

    void resizingKeepsTheAnchors_data() {
        QTest::addColumn<int>("growth");
        for (int i = 0; i < static_cast<int>(std::size(tarvik_test::kExpectedGrowths)); ++i)
            QTest::newRow(tarvik_test::kExpectedGrowths[i].name) << i;
    }

    void resizingKeepsTheAnchors() {
        QFETCH(int, growth);
        const tarvik_test::ExpectedGrowth& expected = tarvik_test::kExpectedGrowths[growth];
        const QSize designedSize(tarvik_test::kClientWidth, tarvik_test::kClientHeight);
        form->resize(designedSize + QSize(expected.growX, expected.growY));
        // The window system may apply a new size later, so this waits for it before any place is
        // checked.
        QTRY_COMPARE(form->size(), designedSize + QSize(expected.growX, expected.growY));
        checkPlaces(expected.boxes);
    }
};

// A window whose device check fails is never shown; it has its own folder without boards.
class FailedStartTest : public QObject {
    Q_OBJECT

private slots:
    void noBoardShowsOnlyTheWarning() {
        tarvik_test::SimFolder sim;
        // Must exist before the form, whose constructor does not return until the warning box is
        // dismissed.
        tarvik_test::ModalBoxWatcher watcher;
        TForm1 form;
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(watcher.seen().first().title, QStringLiteral("ERROR"));
        // With this attribute set, even a later call of show() would put nothing on the screen.
        QVERIFY(form.testAttribute(Qt::WA_DontShowOnScreen));
        QVERIFY(!form.isVisible());
    }
};

// Written out because QTEST_MAIN runs only one test class.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    WindowTest window;
    FailedStartTest failedStart;
    // The single bar runs both classes even if one fails, where a double bar would skip the
    // second. The exit status is zero only if both return zero: 0 and 2 give 2. C++ does not fix
    // which operand runs first, so neither class may rely on the other.
    return QTest::qExec(&window, argc, argv) | QTest::qExec(&failedStart, argc, argv);
}

#include "WindowTest.moc"
