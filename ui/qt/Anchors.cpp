// Anchors.cpp: places anchored controls whenever their container is resized.
#include "ui/qt/Anchors.h"

#include <QEvent>
#include <QWidget>

namespace tarvik {

TAnchors::TAnchors(QWidget* container) : QObject(container), container_(container) {
    container->installEventFilter(this);
}

void TAnchors::Add(QWidget* widget, const TControlLayout& layout) {
    // Both are kept by address: the layout must outlive this object, and the widget must still
    // exist at each later resize.
    anchored_.append({widget, &layout});
    Place(widget, layout);
}

bool TAnchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_ && event->type() == QEvent::Resize) {
        for (const auto& [widget, layout] : anchored_) Place(widget, *layout);
    }
    // The base class returns false, so the container still gets the event itself.
    return QObject::eventFilter(watched, event);
}

void TAnchors::Place(QWidget* widget, const TControlLayout& layout) const {
    // Growth is counted from the designed size, not the last one, so repeated resizes add no
    // drift: 30 pixels wider than designed gives 30, 10 narrower gives -10.
    const TRect placed =
        Anchored(layout.rect, layout.anchors, container_->width() - kForm.clientWidth,
                 container_->height() - kForm.clientHeight);
    if (layout.autoSize) {
        widget->move(placed.left, placed.top);  // its size is its text's
    } else {
        widget->setGeometry(placed.left, placed.top, placed.width, placed.height);
    }
}

}  // namespace tarvik
