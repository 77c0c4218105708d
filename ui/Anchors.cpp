// Anchors.cpp: places anchored controls whenever their container is resized.
#include "Anchors.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>
#include <algorithm>

namespace tarvik {
namespace {

// Names are trimmed but matched case-sensitively, and an unknown one is ignored. " left, right"
// gives both horizontal edges, while an empty string gives none, so the control keeps its place.
Qt::Edges ParseEdges(const QString& text) {
    Qt::Edges edges;
    for (const QString& edge : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = edge.trimmed();
        if (name == u"left") edges |= Qt::LeftEdge;
        if (name == u"top") edges |= Qt::TopEdge;
        if (name == u"right") edges |= Qt::RightEdge;
        if (name == u"bottom") edges |= Qt::BottomEdge;
    }
    return edges;
}

// One axis: a control anchored at both ends stretches, one anchored at the far end only
// moves, and one anchored at the near end (or neither) stays.
void Stretch(int& position, int& length, bool nearEnd, bool farEnd, int growth) {
    if (nearEnd && farEnd) {
        length = std::max(0, length + growth);
    } else if (farEnd) {
        position += growth;
    }
}

}  // namespace

// Only direct children that already exist and carry an "anchors" property are picked up, so the
// container must be populated before this runs.
TAnchors::TAnchors(QWidget* container) : QObject(container), container_(container) {
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant edges = child->property("anchors");
        if (edges.isValid()) anchored_.append({child, QRect(), ParseEdges(edges.toString())});
    }
    container->installEventFilter(this);
}

bool TAnchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_ && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        // The first resize sets the baseline: its size and the controls' geometry at that moment.
        // Growth is then zero, so Place leaves the controls where they stand.
        if (!designed_.isValid()) {
            designed_ = size;
            for (TAnchored& anchored : anchored_) anchored.designed = anchored.widget->geometry();
        }
        Place(size);
    }
    // The base class result lets the container go on to handle its own resize.
    return QObject::eventFilter(watched, event);
}

// Works from the designed geometry, not the current one, so clamping at zero loses nothing. A
// width of 100 anchored left and right becomes 0 at growth -150 and 100 again at growth 0.
void TAnchors::Place(QSize size) const {
    const QSize growth = size - designed_;
    for (const TAnchored& anchored : anchored_) {
        int x = anchored.designed.x(), width = anchored.designed.width();
        int y = anchored.designed.y(), height = anchored.designed.height();
        Stretch(x, width, anchored.edges.testFlag(Qt::LeftEdge),
                anchored.edges.testFlag(Qt::RightEdge), growth.width());
        Stretch(y, height, anchored.edges.testFlag(Qt::TopEdge),
                anchored.edges.testFlag(Qt::BottomEdge), growth.height());
        anchored.widget->setGeometry(x, y, width, height);
    }
}

}  // namespace tarvik
