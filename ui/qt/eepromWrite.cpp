// eepromWrite.cpp: the window's construction from its layout table and its four event handlers.
#include "ui/qt/eepromWrite.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "app/DeviceCheck.h"
#include "logic/EntryCheck.h"
#include "ui/qt/Anchors.h"

namespace {

QString Qt16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The layout names Windows fonts; where they are missing, similar sans-serif faces stand in.
// Each font costs a lookup and a font engine before the first frame, so what the window shows,
// which is ASCII, takes no glyphs from other fonts and no complex shaping; and full hinting
// draws text crisp at whole pixels, as Windows does, with less than half the work of the
// lighter hinting that is the default here.
QFont Font(const tarvik::TTypeface& typeface) {
    QFont font;
    font.setFamilies({Qt16(typeface.face)});
    font.setPixelSize(typeface.pixelHeight);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferNoShaping));
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// An edit field lays out its text once in the application font before it takes its
// window's, so the application font is the window's own: one font engine fewer to start.
void SetUpFonts() {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Verdana"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QApplication::setFont(Font(tarvik::kForm.font));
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

// A screen reader takes an application's top-level objects for its windows and names them
// from their titles; a plain widget would read as a filler, so the form reads as a frame.
QAccessibleInterface* AccessibleForm(const QString& className, QObject* object) {
    if (className != QLatin1String(TForm1::staticMetaObject.className()) || !object ||
        !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(AccessibleForm); });
    SetUpFonts();
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(Qt16(tarvik::kForm.caption));
    resize(tarvik::kForm.clientWidth, tarvik::kForm.clientHeight);
    CreateControls();
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    screen()->availableGeometry()));
    ReportErrors(this, [this] { FormCreate(); });
}

void TForm1::CreateControls() {
    auto* anchors = new tarvik::TAnchors(this);
    QLabel* naming = nullptr;  // a label, waiting for the field it names
    for (const tarvik::TControlLayout& layout : tarvik::kControls) {
        QWidget* control = CreateControl(layout);
        anchors->Add(control, layout);
        // A label names its field for a screen reader.
        if (naming) std::exchange(naming, nullptr)->setBuddy(control);
        if (tarvik::LabelledField(layout)) naming = qobject_cast<QLabel*>(control);
        // Connected once its initial text stands, so that loading it runs no handler.
        Connect(control, layout.handler);
    }
    std::vector<QWidget*> tabStops;
    for (const tarvik::TControlLayout* layout : tarvik::kTabOrder)
        tabStops.push_back(findChild<QWidget*>(Qt16(layout->name)));
    for (std::size_t i = 1; i < tabStops.size(); ++i) setTabOrder(tabStops[i - 1], tabStops[i]);

    Label1 = findChild<QLabel*>(QStringLiteral("Label1"));
    addrEdit = findChild<QLineEdit*>(QStringLiteral("addrEdit"));
    Label2 = findChild<QLabel*>(QStringLiteral("Label2"));
    dataEdit = findChild<QLineEdit*>(QStringLiteral("dataEdit"));
    writeBtn = findChild<QPushButton*>(QStringLiteral("writeBtn"));
    StatusBar1 = findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    Memo1 = findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    Label6 = findChild<QLabel*>(QStringLiteral("Label6"));

    // As in a Windows dialog, the first field that can take the focus has it, its text
    // selected, so that typing replaces the default data.
    for (QWidget* control : tabStops) {
        if (!control->isEnabled()) continue;
        control->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
        break;
    }
}

QWidget* TForm1::CreateControl(const tarvik::TControlLayout& layout) {
    using tarvik::TControlKind;
    const QString text = Qt16(layout.text);
    QWidget* control = nullptr;
    switch (layout.kind) {
        case TControlKind::kLabel: {
            auto* label = new QLabel(text, this);
            label->setAlignment(Qt::AlignLeft |
                                (layout.textAtBottom ? Qt::AlignBottom : Qt::AlignTop));
            control = label;
            break;
        }
        case TControlKind::kEdit: {
            auto* edit = new QLineEdit(text, this);
            // A QLineEdit holds at most 32767 characters unless told otherwise.
            if (layout.noLengthLimit) edit->setMaxLength(std::numeric_limits<int>::max());
            control = edit;
            break;
        }
        case TControlKind::kButton: {
            auto* button = new QPushButton(text, this);
            // Enter presses the focused button, as on Windows; only there, never from a field.
            button->setAutoDefault(true);
            control = button;
            break;
        }
        case TControlKind::kMemo: {
            auto* memo = new QPlainTextEdit(text, this);
            memo->setLineWrapMode(layout.wrap ? QPlainTextEdit::WidgetWidth
                                              : QPlainTextEdit::NoWrap);
            memo->setTabChangesFocus(true);
            SetScrollBars(memo, layout.scrollBars);
            control = memo;
            break;
        }
        case TControlKind::kStatusBar: {
            auto* bar = new QStatusBar(this);
            bar->setSizeGripEnabled(layout.sizeGrip);
            // A screen reader hears the status line by its accessible name.
            bar->setAccessibleName(QStringLiteral("Status"));
            connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString& message) {
                bar->setAccessibleName(message.isEmpty() ? QStringLiteral("Status") : message);
            });
            control = bar;
            break;
        }
    }
    control->setObjectName(Qt16(layout.name));
    control->setEnabled(layout.enabled);
    if (layout.font) control->setFont(Font(*layout.font));
    if (layout.tabOrder < 0 && layout.kind != TControlKind::kLabel)
        control->setFocusPolicy(Qt::NoFocus);
    if (layout.autoSize) control->adjustSize();
    return control;
}

void TForm1::Connect(QWidget* control, tarvik::THandler handler) {
    const auto method = tarvik::HandlerMethod<TForm1>(handler);
    if (!method) return;
    if (auto* button = qobject_cast<QPushButton*>(control))
        connect(button, &QPushButton::clicked, this, method);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        connect(edit, &QLineEdit::textChanged, this, method);
}

// Both bars always stand, as a Windows memo's do, so that the text never reflows under them.
void TForm1::SetScrollBars(QPlainTextEdit* memo, tarvik::TScrollBars scrollBars) {
    using tarvik::TScrollBars;
    memo->setVerticalScrollBarPolicy(scrollBars == TScrollBars::kNone ? Qt::ScrollBarAlwaysOff
                                                                      : Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(scrollBars == TScrollBars::kBoth ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAlwaysOff);
}

void TForm1::FormCreate() {
    SetScrollBars(Memo1, tarvik::TScrollBars::kVertical);
    if (!tarvik::RequireSingleDevice()) {
        setAttribute(Qt::WA_DontShowOnScreen);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

void TForm1::writeBtnClick() {
    ReportErrors(this, [this] {
        const std::u16string status = tarvik::WriteEntry(addrEdit->text().toStdU16String(),
                                                         dataEdit->text().toStdU16String());
        StatusBar1->showMessage(QString::fromStdU16String(status));
    });
}

void TForm1::dataEditChange() {
    ReportErrors(this, [this] {
        const tarvik::TEntryState state = tarvik::CheckEntry(addrEdit->text().toStdU16String(),
                                                             dataEdit->text().toStdU16String());
        writeBtn->setText(QString::fromStdU16String(state.writeCaption));
        writeBtn->setEnabled(state.writeEnabled);
        StatusBar1->showMessage(QString::fromStdU16String(state.statusText));
    });
}

void TForm1::OtherEditChange() { StatusBar1->clearMessage(); }
