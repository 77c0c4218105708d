// Anchors.cpp: places anchored controls whenever their container is resized.
#include "Anchors.h"

#include <FormLayout.h>

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

namespace tarvik {
namespace {

unsigned ParseAnchors(const QString& text) {
    unsigned anchors = 0;
    for (const QString& edge : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = edge.trimmed();
        if (name == u"left") anchors |= kAnchorLeft;
        if (name == u"top") anchors |= kAnchorTop;
        if (name == u"right") anchors |= kAnchorRight;
        if (name == u"bottom") anchors |= kAnchorBottom;
    }
    return anchors;
}

}  // namespace

TAnchors::TAnchors(QWidget* container) : QObject(container), container_(container) {
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant edges = child->property("anchors");
        if (edges.isValid()) anchored_.append({child, QRect(), ParseAnchors(edges.toString())});
    }
    container->installEventFilter(this);
}

bool TAnchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_ && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        if (!designed_.isValid()) {
            designed_ = size;
            for (TAnchored& anchored : anchored_) anchored.designed = anchored.widget->geometry();
        }
        Place(size);
    }
    return QObject::eventFilter(watched, event);
}

void TAnchors::Place(QSize size) const {
    const QSize growth = size - designed_;
    for (const TAnchored& anchored : anchored_) {
        const QRect& d = anchored.designed;
        const TRect placed = Anchored({d.x(), d.y(), d.width(), d.height()}, anchored.anchors,
                                      growth.width(), growth.height());
        anchored.widget->setGeometry(placed.left, placed.top, placed.width, placed.height);
    }
}

}  // namespace tarvik
