// eepromWrite.h: Tarvik's window, which passes the user's actions to the entry logic.
#pragma once

#include <QWidget>

#include "ui/FormLayout.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Builds the window from its stored layout, then runs FormCreate. When the device check
    // fails, the window is marked Qt::WA_DontShowOnScreen and the application is asked to
    // quit, so the caller must not show it.
    explicit TForm1(QWidget* parent = nullptr);

    // The controls' events, which the stored layout names.
    void writeBtnClick();
    void dataEditChange();
    void OtherEditChange();

private:
    void CreateControls();
    QWidget* CreateControl(const tarvik::TControlLayout& layout);
    void Connect(QWidget* control, tarvik::THandler handler);
    static void SetScrollBars(QPlainTextEdit* memo, tarvik::TScrollBars scrollBars);

    void FormCreate();

    QLabel* Label1 = nullptr;
    QLineEdit* addrEdit = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* dataEdit = nullptr;
    QPushButton* writeBtn = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label6 = nullptr;
};
