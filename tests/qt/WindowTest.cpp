// WindowTest.cpp: the window driven in-process as a person would, on simulated boards.
#include <FormLayout.h>
#include <eepromWrite.h>

#include <QAccessible>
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

class WindowTest : public QObject {
    Q_OBJECT

private:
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

    void retype(const QString& text) {
        dataEdit()->selectAll();
        QTest::keyClick(dataEdit(), Qt::Key_Delete);
        QTest::keyClicks(dataEdit(), text);
    }

    QRect placeOf(const char* name) {
        auto* widget = control<QWidget>(name);
        return QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size());
    }

    static QRect designed(const tarvik::TRect& r) { return {r.left, r.top, r.width, r.height}; }

    // Every control where the table puts it once the client area has grown by `growth`.
    void checkAnchors(QSize growth) {
        for (const tarvik::TControlLayout& c : tarvik::kControls) {
            const QByteArray name = QString::fromStdU16String(std::u16string(c.name)).toLatin1();
            const tarvik::TRect r =
                tarvik::Anchored(c.rect, c.anchors, growth.width(), growth.height());
            // Label6 takes its width from its text.
            const QRect place = placeOf(name.constData());
            if (name == "Label6") {
                QCOMPARE(place.topLeft(), designed(r).topLeft());
            } else {
                QCOMPARE(place, designed(r));
            }
        }
    }

    std::unique_ptr<tarvik_test::SimFolder> sim;
    std::unique_ptr<tarvik_test::ModalBoxWatcher> boxes;
    std::unique_ptr<TForm1> form;

private slots:
    void init() {
        // In place before anything can open a box, so that no test waits on one.
        boxes = std::make_unique<tarvik_test::ModalBoxWatcher>();
        sim = std::make_unique<tarvik_test::SimFolder>();
        sim->Attach(1);
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() {
        form.reset();
        sim.reset();
        QCOMPARE(boxes->take().size(), 0);
        boxes.reset();
    }

    void startsWithTheStoredStateAndRunsNoCheck() {
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write"));
        QVERIFY(writeBtn()->isEnabled());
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

    void controlsMatchTheTable() {
        QCOMPARE(form->size(), QSize(tarvik::kClientWidth, tarvik::kClientHeight));
        QCOMPARE(form->windowTitle().toStdU16String(), tarvik::kFormCaption);
        checkAnchors(QSize(0, 0));
        for (const tarvik::TControlLayout& c : tarvik::kControls) {
            const QString name = QString::fromStdU16String(std::u16string(c.name));
            auto* widget = control<QWidget>(name.toLatin1().constData());
            QVERIFY2(widget->isEnabled() == c.enabled, qPrintable(name));
            QString text;
            if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
            if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
            if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) text = memo->toPlainText();
            QCOMPARE(text.toStdU16String(), c.text);
            if (c.kind != tarvik::TControlKind::kStatusBar) {
                const QStringList edges = widget->property("anchors").toString().split(u',');
                auto bit = [&edges](const char* edge, unsigned anchor) {
                    return edges.contains(QLatin1String(edge)) ? anchor : 0u;
                };
                const unsigned anchors =
                    bit("left", tarvik::kAnchorLeft) | bit("top", tarvik::kAnchorTop) |
                    bit("right", tarvik::kAnchorRight) | bit("bottom", tarvik::kAnchorBottom);
                QVERIFY2(anchors == c.anchors, qPrintable(name));
            }
        }
        QCOMPARE(control<QLabel>("Label1")->alignment() & Qt::AlignVertical_Mask, Qt::AlignBottom);
        QCOMPARE(control<QLabel>("Label2")->alignment() & Qt::AlignVertical_Mask, Qt::AlignBottom);
        QCOMPARE(dataEdit()->accessibleName(), QStringLiteral("Data to Write"));
    }

    // A text that does not fit its control is cut off on the screen, so it must fit whole.
    void everyTextFitsItsControl() {
        retype(QStringLiteral("zz"));  // the widest caption
        for (auto* label : form->findChildren<QLabel*>()) {
            const QSize needed = label->fontMetrics().size(Qt::TextShowMnemonic, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(label->objectName()));
        }
        const QSize needed =
            writeBtn()->fontMetrics().size(Qt::TextShowMnemonic, writeBtn()->text());
        QVERIFY(needed.width() < writeBtn()->width() && needed.height() < writeBtn()->height());
    }

    // Tab from the data field visits each enabled control in the table's tab order and leaves
    // the instructions again; Shift+Tab goes back.
    void tabMovesThroughTheTabOrder() {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), dataEdit());
        QStringList forward;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(forward, QStringList({"writeBtn", "Memo1", "dataEdit", "writeBtn"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), dataEdit());
        QVERIFY(control<QPlainTextEdit>("Memo1")->toPlainText().toStdU16String() ==
                tarvik::kInstructions);
    }

    // As in a Windows edit field that gets the focus, the first keystroke replaces the data.
    void startsInTheDataFieldWithItsTextSelected() {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), dataEdit());
        QTest::keyClicks(dataEdit(), QStringLiteral("5"));
        QCOMPARE(dataEdit()->text(), QStringLiteral("5"));
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write (1h bytes)"));
    }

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

    void deletingAllTextOffersZeroBytes() {
        dataEdit()->selectAll();
        QTest::keyClick(dataEdit(), Qt::Key_Backspace);
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write (0h bytes)"));
        QVERIFY(writeBtn()->isEnabled());
        QCOMPARE(status(), QStringLiteral("Data that will be written: "));
    }

    void tooMuchDataDisablesTheButton() {
        retype(QStringLiteral("A5 ").repeated(0x201));
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write (too much!)"));
        QVERIFY(!writeBtn()->isEnabled());
        QCOMPARE(status(), QStringLiteral("Data goes past the end of the custom EEPROM."));
    }

    void clickWritesTheDefaultDataAtOnce() {
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Data written to EEPROM: 01 D0 01 61 "));
        const zonbrel_sim::Eeprom board = sim->Read("board1");
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(board.data()), 6),
                 QByteArray("\x01\xD0\x01\x61\xFF\xFF", 6));
        // A write changes only the status line.
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write"));
        QCOMPARE(dataEdit()->text(), QStringLiteral("01 D0 01 61"));
    }

    void altWWritesTypedData() {
        retype(QStringLiteral("5a,a5"));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(dataEdit(), Qt::Key_W, Qt::AltModifier);
        // A mnemonic presses the button visibly, so the click comes a moment later.
        QTRY_COMPARE(status(), QStringLiteral("Data written to EEPROM: 5A A5 "));
        QCOMPARE(sim->Read("board1")[1], 0xA5);
    }

    void failingBoardShowsItsCode() {
        retype(QStringLiteral("01"));
        QCOMPARE(sim->boards().FailNextWrite("board1", 5), 0u);
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Error 5 writing data."));
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write (1h bytes)"));
        QVERIFY(writeBtn()->isEnabled());
        QCOMPARE(sim->Read("board1")[0], 0xFF);
        // The same data can be written again.
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Data written to EEPROM: 01 "));
    }

    // 200h bytes fit at address 0 but not at 1: had the change run the check again, the
    // button would read "too much".
    void addressChangeEmptiesOnlyTheStatusLine() {
        retype(QStringLiteral("A5 ").repeated(0x200));
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write (200h bytes)"));
        addrEdit()->setText(QStringLiteral("1"));
        QCOMPARE(status(), QString());
        QCOMPARE(writeBtn()->text(), QStringLiteral("&Write (200h bytes)"));
        QVERIFY(writeBtn()->isEnabled());
    }

    void enterOnTheFocusedButtonWrites() {
        retype(QStringLiteral("3c"));
        writeBtn()->setFocus();
        QTest::keyClick(writeBtn(), Qt::Key_Return);
        QCOMPARE(status(), QStringLiteral("Data written to EEPROM: 3C "));
    }

    void screenReaderHearsTheStatusLine() {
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
        writeBtn()->setEnabled(true);
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        const QList<tarvik_test::SeenBox> seen = boxes->take();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().text, QStringLiteral("'$zz' is not a valid integer value"));
        QCOMPARE(seen.first().icon, QMessageBox::Critical);
        QCOMPARE(seen.first().buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        QCOMPARE(status(), QStringLiteral("Error in data."));
        retype(QStringLiteral("07"));
        QTest::mouseClick(writeBtn(), Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Data written to EEPROM: 07 "));
    }

    void resizingKeepsTheAnchors_data() {
        QTest::addColumn<QSize>("growth");
        QTest::newRow("larger") << QSize(145, 101);
        QTest::newRow("smaller") << QSize(-155, -99);
        QTest::newRow("wider, lower") << QSize(40, -60);
    }

    void resizingKeepsTheAnchors() {
        QFETCH(QSize, growth);
        const QSize designedSize(tarvik::kClientWidth, tarvik::kClientHeight);
        form->resize(designedSize + growth);
        QTRY_COMPARE(form->size(), designedSize + growth);
        checkAnchors(growth);
        form->resize(designedSize);
        QTRY_COMPARE(form->size(), designedSize);
        checkAnchors(QSize(0, 0));
    }
};

// A window whose device check fails is never shown; it has its own folder without boards.
class FailedStartTest : public QObject {
    Q_OBJECT

private slots:
    void noBoardShowsOnlyTheWarning() {
        tarvik_test::SimFolder sim;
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
    return QTest::qExec(&window, argc, argv) | QTest::qExec(&failedStart, argc, argv);
}

#include "WindowTest.moc"
