// eepromWrite.cpp: the window's construction and its four event handlers.
#include "eepromWrite.h"

#include <DeviceCheck.h>
#include <EntryCheck.h>

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <exception>

#include "Anchors.h"

namespace {

// The layout names Windows fonts; where they are missing, similar sans-serif faces stand in.
// Each font costs a lookup and a font engine before the first frame, so:
// - the application font is the window's own, since an edit field lays out its text once in
//   the application font before it takes its parent's;
// - what the window shows is ASCII, which those faces hold whole: no glyphs from other fonts
//   and no complex shaping;
// - full hinting, which draws text crisp at whole pixels as Windows does, renders the glyphs
//   with less than half the work of the lighter hinting that is the default here.
void SetUpFonts() {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Verdana"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("MS Sans Serif")});
    font.setPointSize(8);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferNoShaping));
    font.setHintingPreference(QFont::PreferFullHinting);
    QApplication::setFont(font);
}

// An exception must never unwind through Qt's event loop: report it in a message box, as a
// toolkit's default error report does, and carry on.
template <typename Handler>
void ReportErrors(QWidget* window, Handler handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        QMessageBox::critical(window, QApplication::applicationDisplayName(),
                              QString::fromUtf8(e.what()));
    }
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    SetUpFonts();
    ui.setupUi(this);
    ui.Label6->adjustSize();
    new tarvik::TAnchors(ui.clientArea);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    screen()->availableGeometry()));
    // As a Windows edit field that gets the focus does, so typing replaces the default data.
    ui.dataEdit->selectAll();
    // A screen reader hears the status line by its accessible name.
    connect(ui.StatusBar1, &QStatusBar::messageChanged, ui.StatusBar1, [this](const QString& text) {
        ui.StatusBar1->setAccessibleName(text.isEmpty() ? QStringLiteral("Status") : text);
    });
    // Connected only now, so that loading the initial texts runs no handler.
    connect(ui.writeBtn, &QPushButton::clicked, this, &TForm1::writeBtnClick);
    connect(ui.dataEdit, &QLineEdit::textChanged, this, &TForm1::dataEditChange);
    connect(ui.addrEdit, &QLineEdit::textChanged, this, &TForm1::OtherEditChange);
    ReportErrors(this, [this] { FormCreate(); });
}

void TForm1::FormCreate() {
    ui.Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!tarvik::RequireSingleDevice()) {
        setAttribute(Qt::WA_DontShowOnScreen);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

void TForm1::writeBtnClick() {
    ReportErrors(this, [this] {
        const std::u16string status = tarvik::WriteEntry(ui.addrEdit->text().toStdU16String(),
                                                         ui.dataEdit->text().toStdU16String());
        ui.StatusBar1->showMessage(QString::fromStdU16String(status));
    });
}

void TForm1::dataEditChange() {
    ReportErrors(this, [this] {
        const tarvik::TEntryState state = tarvik::CheckEntry(ui.addrEdit->text().toStdU16String(),
                                                             ui.dataEdit->text().toStdU16String());
        ui.writeBtn->setText(QString::fromStdU16String(state.writeCaption));
        ui.writeBtn->setEnabled(state.writeEnabled);
        ui.StatusBar1->showMessage(QString::fromStdU16String(state.statusText));
    });
}

void TForm1::OtherEditChange() { ui.StatusBar1->clearMessage(); }
