// Anchors.h: keeps child controls at fixed distances from chosen edges of their container.
#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace tarvik {

// Anchors every child of `container` that has an "anchors" property, a comma-separated
// list of the edges (left, top, right, bottom) whose distance stays fixed. A control
// anchored to both edges of one axis stretches along it. The distances are those of the
// layout at the container's first resize, when it gets its designed size.
class TAnchors : public QObject {
public:
    explicit TAnchors(QWidget* container);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TAnchored {
        QWidget* widget;
        QRect designed;
        unsigned anchors;  // TAnchor bits
    };

    void Place(QSize size) const;

    QWidget* container_;
    QSize designed_;
    QList<TAnchored> anchored_;
};

}  // namespace tarvik
