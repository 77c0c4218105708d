// ModalBoxWatcher.h: notes down and dismisses every message box that a test makes appear.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <utility>

namespace tarvik_test {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QList<QMessageBox::StandardButton> buttons;
    bool modal;
    bool owned;
};

class ModalBoxWatcher {
public:
    ModalBoxWatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { DismissActiveBox(); });
        timer_.start(10);
    }

    const QList<SeenBox>& seen() const { return seen_; }

    // The boxes seen so far, after which none are.
    QList<SeenBox> take() { return std::exchange(seen_, {}); }

private:
    void DismissActiveBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        QList<QMessageBox::StandardButton> buttons;
        for (QAbstractButton* button : box->buttons()) buttons << box->standardButton(button);
        seen_ << SeenBox{box->windowTitle(), box->text(),
                         box->icon(),        buttons,
                         box->isModal(),     box->parentWidget() != nullptr};
        // Dismiss it the way a person would, with the first button.
        QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
    }

    QTimer timer_;
    QList<SeenBox> seen_;
};

}  // namespace tarvik_test
