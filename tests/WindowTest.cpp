// WindowTest.cpp: the window driven in-process as a person would, on simulated boards.
#include <eepromWrite.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <limits>
#include <memory>

#include "ModalBoxWatcher.h"
#include "SimFolder.h"

// Drives a real TForm1 with simulated keys and clicks, then checks its captions, status line and
// geometry and the bytes that reach a simulated board. Qt Test runs init before each test slot and
// cleanup after it, so a test starts with a new folder holding one board and a new window, and no
// typed text or written data carries over. Tests reach the controls by object name through
// control, and mostly enter data through retype, so the form's own change handlers run as they do
// for typing. A second class covers the start without a board, which needs a different setup, and
// main runs both.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // Looks the control up by object name and type among the form's descendants. A missing one
    // aborts the whole run through qFatal, so callers can use the pointer without a null check,
    // but renaming a control in the form stops the remaining tests too.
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

    // Replaces the text by key events rather than setText, one change for the deletion and then
    // one per character. The window therefore passes through intermediate states: "5a,a5" is first
    // seen as "5", then "5a", and so on. The caption and status left behind are those of the last
    // key.
    void retype(const QString& text) {
        dataEdit()->selectAll();
        QTest::keyClick(dataEdit(), Qt::Key_Delete);
        QTest::keyClicks(dataEdit(), text);
    }

    // The folder is declared before the form, so the form goes first even when members are
    // destroyed by default.
    std::unique_ptr<tarvik_test::SimFolder> sim;
    std::unique_ptr<TForm1> form;

private slots:
    // The board has to be attached before the form is constructed, because the form checks for a
    // device as it starts. A failed check here keeps the test slot from running.
    void init() {
        sim = std::make_unique<tarvik_test::SimFolder>();
        sim->Attach(1);
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    // Reverse order of init: the window goes while its simulated boards still exist.
    void cleanup() {
        form.reset();
        sim.reset();
    }

    void startsWithTheStoredStateAndRunsNoCheck() {
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write"));
        QVERIFY(writeBtn()->isEnabled());
        // The field already holds four valid bytes, yet the status is empty and the caption has no
        // byte count: both appear only after an edit.
        QCOMPARE(status(), QString());
        QCOMPARE(dataEdit()->text(), QStringLiteral("01 D0 01 61"));
        QCOMPARE(addrEdit()->text(), QStringLiteral("0"));
        QVERIFY(!addrEdit()->isEnabled());
        QCOMPARE(form->windowTitle(),
                 QStringLiteral("Tarvik: User EEPROM access for Zonbrel devices"));
        const auto* memo = control<QPlainTextEdit>("Memo1");
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo->toPlainText().split(u'\n').size(), 7);
        QVERIFY(memo->toPlainText().startsWith(u"This utility writes the sentinel data"));
        QVERIFY(memo->toPlainText().endsWith(u"the \"X\" button at the top of the form."));
        QCOMPARE(dataEdit()->maxLength(), std::numeric_limits<int>::max());
    }

    void layoutMatchesTheTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Memo1") << "Memo1" << QRect(8, 8, 537, 195);
        QTest::newRow("Label1") << "Label1" << QRect(8, 224, 241, 25);
        QTest::newRow("addrEdit") << "addrEdit" << QRect(8, 252, 65, 21);
        QTest::newRow("Label2") << "Label2" << QRect(8, 270, 121, 25);
        QTest::newRow("writeBtn") << "writeBtn" << QRect(8, 301, 121, 25);
        QTest::newRow("dataEdit") << "dataEdit" << QRect(136, 305, 409, 21);
        QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 380, 555, 19);
    }

    void layoutMatchesTheTable() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        // The table holds only for this window size, so it is checked before any row is compared.
        QCOMPARE(form->size(), QSize(555, 399));
        auto* widget = control<QWidget>(name.toLatin1().constData());
        // Positions are mapped to the form, since a widget's own geometry is relative to its
        // parent, which need not be the form.
        QCOMPARE(QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size()), geometry);
    }

    void labelsShowTheirTexts() {
        QCOMPARE(control<QLabel>("Label6")->pos(), QPoint(8, 207));
        QCOMPARE(control<QLabel>("Label6")->text(),
                 QStringLiteral("Note: All data entered or displayed is in hexadecimal."));
        QCOMPARE(control<QLabel>("Label1")->text(),
                 QStringLiteral("EEPROM Address to read/write (0 to 1FF):"));
        QVERIFY(!control<QLabel>("Label1")->isEnabled());
        QCOMPARE(control<QLabel>("Label2")->text(), QStringLiteral("Data to Write"));
        QVERIFY(!control<QLabel>("Label2")->isEnabled());
        QCOMPARE(dataEdit()->accessibleName(), QStringLiteral("Data to Write"));
    }

    void tabOrderIsAddressDataButtonMemo() {
        QStringList order;
        // The focus chain is a ring that also holds widgets Tab does not stop at, so those are
        // filtered out. With fewer than four stops the walk would wrap round and repeat names,
        // failing the comparison. The disabled address field still counts, as only its focus
        // policy is asked.
        for (QWidget* widget = addrEdit(); order.size() < 4; widget = widget->nextInFocusChain()) {
            if (widget->focusPolicy() & Qt::TabFocus) order << widget->objectName();
        }
        QCOMPARE(order, QStringList({"addrEdit", "dataEdit", "writeBtn", "Memo1"}));
    }

    // The steps build on one another, so their order matters. A lone digit counts as a whole byte:
    // "01 d" shows as 01 0D, and the next key, 0, turns that second byte into D0 without changing
    // the count. Separators add no byte. A null shown marks input that must disable the button.
    void everyKeystrokeUpdatesCaptionAndStatus() {
        dataEdit()->clear();
        const struct {
            QChar key;
            const char* caption;
            const char* shown;
        } steps[] = {{u'0', "&Write (1h bytes)", "00 "},    {u'1', "&Write (1h bytes)", "01 "},
                     {u' ', "&Write (1h bytes)", "01 "},    {u'd', "&Write (2h bytes)", "01 0D "},
                     {u'0', "&Write (2h bytes)", "01 D0 "}, {u',', "&Write (2h bytes)", "01 D0 "},
                     {u'g', "&Write (bad data!)", nullptr}};
        for (const auto& step : steps) {
            QTest::keyClicks(dataEdit(), QString(step.key));
            QCOMPARE(writeBtn()->text(), QString::fromLatin1(step.caption));
            if (step.shown) {
                QVERIFY(writeBtn()->isEnabled());
                QCOMPARE(status(), "Data that will be written: " + QString::fromLatin1(step.shown));
            } else {
                QVERIFY(!writeBtn()->isEnabled());
                QCOMPARE(status(), QStringLiteral("Error in data."));
            }
        }
    }

    // Empty input is valid: it counts as zero bytes and leaves the button enabled.
    void deletingAllTextOffersZeroBytes() {
        dataEdit()->selectAll();
        QTest::keyClick(dataEdit(), Qt::Key_Backspace);
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write (0h bytes)"));
        QVERIFY(writeBtn()->isEnabled());
        QCOMPARE(status(), QStringLiteral("Data that will be written: "));
    }

    void tooMuchDataDisablesTheButton() {
        // Addresses run from 0 to 1FF, which is 200h bytes, so 201h is the smallest amount that
        // does not fit.
        retype(QStringLiteral("A5 ").repeated(0x201));
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write (too much!)"));
        QVERIFY(!writeBtn()->isEnabled());
        QCOMPARE(status(), QStringLiteral("Data goes past the end of the custom EEPROM."));
    }

    void clickWritesTheDefaultDataAtOnce() {
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Data written to EEPROM: 01 D0 01 61 "));
        const zonbrel_sim::Eeprom board = sim->Read("board1");
        // Six bytes are compared for four written: the two FF after them show that the write
        // stopped at the end of the data.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(board.data()), 6),
                 QByteArray("\x01\xD0\x01\x61\xFF\xFF", 6));
        // A write changes only the status line.
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write"));
        QCOMPARE(dataEdit()->text(), QStringLiteral("01 D0 01 61"));
    }

    void altWWritesTypedData() {
        retype(QStringLiteral("5a,a5"));
        form->activateWindow();
        // Shortcuts are delivered only to an active window, so the key must wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(dataEdit(), Qt::Key_W, Qt::AltModifier);
        // A mnemonic presses the button visibly, so the click comes a moment later.
        QTRY_COMPARE(status(), QStringLiteral("Data written to EEPROM: 5A A5 "));
        // The second byte is the one after the comma, so this also shows that a comma separates
        // bytes.
        QCOMPARE(sim->Read("board1")[1], 0xA5);
    }

    void failingBoardShowsItsCode() {
        retype(QStringLiteral("01"));
        // The failure applies to one write only, which is why the second click below succeeds
        // without any reset.
        QCOMPARE(sim->boards().FailNextWrite("board1", 5), 0u);
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Error 5 writing data."));
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write (1h bytes)"));
        QVERIFY(writeBtn()->isEnabled());
        // The first byte still reads FF, so the failed write left the board unchanged there.
        QCOMPARE(sim->Read("board1")[0], 0xFF);
        // The same data can be written again.
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Data written to EEPROM: 01 "));
    }

    // Starts from bad data, so that the status has a text to lose while the caption and the
    // disabled button have a state to keep.
    void addressChangeEmptiesOnlyTheStatusLine() {
        retype(QStringLiteral("zz"));
        // The address field is disabled and takes no keys, so its text is set directly.
        addrEdit()->setText(QStringLiteral("10"));
        QCOMPARE(status(), QString());
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write (bad data!)"));
        QVERIFY(!writeBtn()->isEnabled());
    }

    void errorInAHandlerIsReportedAndTheWindowGoesOn() {
        retype(QStringLiteral("01 zz"));
        QTest::mouseClick(writeBtn(), Qt::LeftButton);  // disabled: nothing happens
        // Enabling the button by force is the only way here to get text that does not parse into
        // the click handler.
        writeBtn()->setEnabled(true);
        // The watcher must exist before the click, because the message box opens while the click
        // is being handled.
        tarvik_test::ModalBoxWatcher watcher;
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(watcher.seen().first().text, QStringLiteral("'$zz' is not a valid integer value"));
        // This text is left from typing "01 zz"; the failed click did not replace it.
        QCOMPARE(status(), QStringLiteral("Error in data."));
        retype(QStringLiteral("07"));
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Data written to EEPROM: 07 "));
    }

    void resizingKeepsTheAnchors() {
        const QSize growth(145, 101);
        form->resize(form->size() + growth);
        // The window system may apply a resize later, so the size is polled before positions are
        // read. 555 + 145 gives 700 and 399 + 101 gives 500.
        QTRY_COMPARE(form->size(), QSize(700, 500));
        auto at = [this](const char* name) {
            auto* widget = control<QWidget>(name);
            return QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size());
        };
        // The memo takes the growth in both directions and the data field only in width, while the
        // controls below the memo move down by 101. The status bar stays at the bottom and spans
        // the new width.
        QCOMPARE(at("Memo1"), QRect(8, 8, 537 + 145, 195 + 101));
        QCOMPARE(at("dataEdit"), QRect(136, 305 + 101, 409 + 145, 21));
        QCOMPARE(at("writeBtn"), QRect(8, 301 + 101, 121, 25));
        QCOMPARE(at("addrEdit"), QRect(8, 252 + 101, 65, 21));
        QCOMPARE(at("Label1"), QRect(8, 224 + 101, 241, 25));
        QCOMPARE(at("Label6").topLeft(), QPoint(8, 207 + 101));
        QCOMPARE(at("StatusBar1"), QRect(0, 380 + 101, 700, 19));
        form->resize(form->size() - growth);
        QTRY_COMPARE(at("Memo1"), QRect(8, 8, 537, 195));
    }
};

// A window whose device check fails is never shown; it has its own folder without boards.
class FailedStartTest : public QObject {
    Q_OBJECT

private slots:
    void noBoardShowsOnlyTheWarning() {
        tarvik_test::SimFolder sim;
        // The box appears during construction of the form, so the watcher has to come first.
        tarvik_test::ModalBoxWatcher watcher;
        TForm1 form;
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(watcher.seen().first().title, QStringLiteral("ERROR"));
        QVERIFY(form.testAttribute(Qt::WA_DontShowOnScreen));
        QVERIFY(!form.isVisible());
    }
};

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    WindowTest window;
    FailedStartTest failedStart;
    // A single | runs both suites even when the first fails, where || would skip the second. The
    // exit code is zero only if both return zero.
    return QTest::qExec(&window, argc, argv) | QTest::qExec(&failedStart, argc, argv);
}

#include "WindowTest.moc"
