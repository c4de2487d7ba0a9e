#pragma once
// A page view at 100 % showing a document (two pages tall), driven by mouse and key events.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/wp/PageView.h"

namespace test {

struct PageViewDriver {
  wp::PageView view;
  wp::Document& doc;
  explicit PageViewDriver(wp::Document& d) : doc(d) {
    view.resize(900, 2400);
    view.setWpDocument(&doc);
    view.setZoom(100);
    view.show();
  }
  // The viewport point of a point of the body's flow (layout pixels) on the first page.
  QPoint at(const QPointF& flow) const {
    const double s = view.pixelsPerMm() / wp::mmToLayout(1);
    const QRectF body = doc.partRect(wp::Part::Body, 0);
    return view.pageRect(0).topLeft() + ((body.topLeft() + flow) * s).toPoint();
  }
  void mouse(QEvent::Type type, const QPoint& p, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), view.viewport()->mapToGlobal(QPointF(p)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &e);
  }
  void click(const QPoint& p) {
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
  }
  void drag(const QPoint& from, const QPoint& to, bool escape = false) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    if (escape) key(Qt::Key_Escape);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  void key(int k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  }
};

}  // namespace test
