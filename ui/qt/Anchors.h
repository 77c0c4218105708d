// Anchors.h: keeps the window's controls at fixed distances from chosen edges of its client
// area, as the stored layout says.
#pragma once

#include <QList>
#include <QObject>

#include "ui/FormLayout.h"

class QWidget;

namespace tarvik {

// Places each added control where the layout puts it for the container's size, whenever the
// container is resized. The container's designed size is the layout's client area.
class TAnchors : public QObject {
public:
    explicit TAnchors(QWidget* container);

    void Add(QWidget* widget, const TControlLayout& layout);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place(QWidget* widget, const TControlLayout& layout) const;

    QWidget* container_;
    QList<std::pair<QWidget*, const TControlLayout*>> anchored_;
};

}  // namespace tarvik
