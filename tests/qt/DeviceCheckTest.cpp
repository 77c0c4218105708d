// DeviceCheckTest.cpp: the start-up device check and its warning box.
#include <QtTest>

#include "app/DeviceCheck.h"
#include "tests/SimFolder.h"
#include "tests/qt/ModalBoxWatcher.h"

// Runs RequireSingleDevice against a folder holding none, one or two simulated boards. Only one
// board may pass, and then no box may appear. In the other rows the watcher's timer clicks the
// warning away while the check is still waiting, and the noted box is compared afterwards.
class DeviceCheckTest : public QObject {
    Q_OBJECT

private slots:
    void checksForExactlyOneBoard_data() {
        QTest::addColumn<int>("boards");
        QTest::addColumn<bool>("passes");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("two") << 2 << false;
    }

    void checksForExactlyOneBoard() {
        QFETCH(int, boards);
        QFETCH(bool, passes);
        tarvik_test::SimFolder sim;
        sim.Attach(boards);
        // Must exist before the check runs, or nothing would dismiss the box.
        tarvik_test::ModalBoxWatcher watcher;

        QCOMPARE(tarvik::RequireSingleDevice(), passes);

        if (passes) {
            QVERIFY(watcher.seen().isEmpty());
            return;
        }
        // The check returns only after the box was dismissed, so it has been seen by now.
        QCOMPARE(watcher.seen().size(), 1);
        const tarvik_test::SeenBox& box = watcher.seen().first();
        QCOMPARE(box.title, QStringLiteral("ERROR"));
        QCOMPARE(box.text, QStringLiteral("This program requires exactly one Velmont USB device "
                                          "be attached to the computer"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QList{QMessageBox::Ok});
        QVERIFY(box.modal);
        // Not owned means that the box has no parent widget.
        QVERIFY(!box.owned);
    }
};

QTEST_MAIN(DeviceCheckTest)
#include "DeviceCheckTest.moc"
