#pragma once
// A slider that reports the end of every mouse interaction with it (a drag
// or a click on its groove) with its position; keyboard changes do not.
#include <QMouseEvent>
#include <QSlider>

namespace halvex {

class ReleaseSlider : public QSlider {
    Q_OBJECT
public:
    using QSlider::QSlider;

Q_SIGNALS:
    void mouseReleased(int position);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QSlider::mouseReleaseEvent(event);
        Q_EMIT mouseReleased(value());
    }
};

}  // namespace halvex
