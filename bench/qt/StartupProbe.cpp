// StartupProbe.cpp: opens Tarvik's window (as it is, or without the memo's scroll bar), or an
// empty one built the same way (bare, or with one line of text), and reports the moment of its
// first paint and the peak memory of the process, then quits.
#include <sys/resource.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "ui/qt/eepromWrite.h"

namespace {

// Quits once the window's first frame is painted, children included, printing the monotonic
// clock in ns and the peak RSS in kB.
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The children paint in the same pass, before the next turn of the event loop.
            QTimer::singleShot(0, [] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                rusage usage{};
                ::getrusage(RUSAGE_SELF, &usage);
                std::printf("%lld %ld\n",
                            static_cast<long long>(
                                std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                            usage.ru_maxrss);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    QApplication application(argc, argv);
    std::unique_ptr<QWidget> window;
    if (mode.starts_with("tarvik")) {
        window = std::make_unique<TForm1>();
        // The scroll bar's gradients are the first fills tall enough for Qt to split across
        // its painting threads, which it starts then; this mode shows what that costs.
        if (mode == "tarvik-no-scroll-bar") {
            window->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
                ->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    } else {
        window = std::make_unique<QWidget>();
        window->resize(555, 399);
        // Showing any text at all starts Qt's font system, which is most of the difference.
        if (mode == "text") new QLabel(QStringLiteral("Tarvik"), window.get());
    }
    FirstPaint firstPaint;
    window->installEventFilter(&firstPaint);
    window->show();
    return QApplication::exec();
}
