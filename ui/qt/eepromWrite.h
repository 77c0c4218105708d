// eepromWrite.h: Tarvik's window, which passes the user's actions to the entry logic.
#pragma once

#include <QMainWindow>

#include "ui_eepromWrite.h"

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window from its stored layout, then runs FormCreate. When the device check
    // fails, the window is marked Qt::WA_DontShowOnScreen and the application is asked to
    // quit, so the caller must not show it.
    explicit TForm1(QWidget* parent = nullptr);

private:
    void FormCreate();
    void writeBtnClick();
    void dataEditChange();
    void OtherEditChange();

    Ui::TForm1 ui;
};
