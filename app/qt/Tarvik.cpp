// Tarvik.cpp: the entry sequence: start the application, create the window, run the loop.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "ui/qt/eepromWrite.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvik"));
    try {
        TForm1 Form1;
        // Set when the device check failed: the window must never appear, and the quit it
        // posted ends the loop at once.
        if (!Form1.testAttribute(Qt::WA_DontShowOnScreen)) Form1.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(),
                              QString::fromUtf8(e.what()));
        return 1;
    }
}
