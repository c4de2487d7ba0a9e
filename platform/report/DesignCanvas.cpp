/*
 * Draws a report template's page at a chosen zoom and turns mouse and key input into edits through
 * TemplateEditor, which holds the page, the selection and each object's area in millimetres.
 * Painting scales the painter to millimetres, draws the bands with their captions, and hands the
 * objects to paintPage. It then adds outlines, the selection with its handle and the rectangle of
 * a drag in progress. A press picks one drag mode, moves update now_ and repaint, and the release
 * runs finishDrag, which makes the single edit. The editor's signals resize and repaint the
 * widget.
 */
#include "platform/report/DesignCanvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "platform/image/PictureReader.h"
#include "platform/report/Output.h"

namespace report {

namespace {

// Rounds to whole millimetres: (12.4, 7.6) becomes (12, 8).
QPointF snapped(const QPointF& p) { return {std::round(p.x()), std::round(p.y())}; }

// Size of an object placed with a click.
QSizeF defaultSize(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Text:
      return {40, 6};
    case ObjectKind::Line:
      return {40, 0};
    case ObjectKind::Shape:
      return {30, 15};
    case ObjectKind::Picture:
      return {30, 40};
    case ObjectKind::CheckBox:
      return {4, 4};
  }
  // Reached only for a kind the switch does not list.
  return {20, 6};
}

// An object as the design sheet shows it: expressions as written, check boxes empty.
PreparedObject designObject(const ObjectDef& o, const QRectF& rect) {
  PreparedObject p;
  p.kind = o.kind;
  p.name = o.name;
  p.rect = rect;
  p.style = o.style;
  p.shape = o.shape;
  p.keepAspect = o.keepAspect;
  p.center = o.center;
  if (o.kind == ObjectKind::Text) p.runs = parseMarkup(o.text);
  // Only a picture with a fixed file is loaded; one bound to a field stays empty and gets its
  // field name drawn over it later.
  if (o.kind == ObjectKind::Picture && o.field.isEmpty() && !o.file.isEmpty()) p.picture = image::readPictureFile(o.file);
  return p;
}

}  // namespace

// Keeps a reference to the editor, which must outlive the canvas.
DesignCanvas::DesignCanvas(TemplateEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  setObjectName(QStringLiteral("DesignCanvas"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  setPalette(pal);
  // Any template change can change the sheet size, so the widget resizes before it repaints.
  connect(&editor_, &TemplateEditor::changed, this, [this] {
    resize(sizeHint());
    update();
  });
  connect(&editor_, &TemplateEditor::selectionChanged, this, qOverload<>(&QWidget::update));
  resize(sizeHint());
}

void DesignCanvas::setZoom(double zoom) {
  // The zoom is held between 0.25 and 4 before the size is computed again.
  zoom_ = qBound(0.25, zoom, 4.0);
  resize(sizeHint());
  update();
}

QSize DesignCanvas::sizeHint() const {
  const QSizeF sheet = editor_.sheetSize();
  // Rounded up plus one pixel so the right and bottom hairlines fit: a 210 mm sheet at 3 pixels
  // per mm needs 631 pixels.
  return {qCeil(sheet.width() * pixelsPerMm()) + 1, qCeil(sheet.height() * pixelsPerMm()) + 1};
}

QPoint DesignCanvas::toPixels(const QPointF& mm) const { return (mm * pixelsPerMm()).toPoint(); }
QPointF DesignCanvas::toMm(const QPoint& pixels) const { return QPointF(pixels) / pixelsPerMm(); }

// Empty when no object is selected; otherwise a square kHandle wide, centred on the selected
// object's bottom-right corner.
QRectF DesignCanvas::handleArea() const {
  const TemplateEditor::Selection s = editor_.selection();
  if (s.object < 0) return {};
  const QPointF corner = editor_.objectArea(s.band, s.object).bottomRight();
  return {corner.x() - kHandle / 2, corner.y() - kHandle / 2, kHandle, kHandle};
}

// For Draw, a drag under 1 mm in both directions counts as a click and gets the kind's default
// size at the start. A line keeps only its larger axis: a drag by (10, 3) gives width 10 and
// height 0, and a drag left or up gives a negative size. For Resize, the top-left stays and now_
// becomes the opposite corner.
QRectF DesignCanvas::drawnRect(Drag drag) const {
  if (drag == Drag::Draw) {
    QRectF r = QRectF(start_, now_).normalized();
    if (r.width() < 1 && r.height() < 1) r = QRectF(start_, defaultSize(*newKind_));
    if (newKind_ == ObjectKind::Line) {  // horizontal or vertical, as the drag goes most
      const QPointF d = now_ - start_;
      r = std::abs(d.x()) >= std::abs(d.y()) ? QRectF(start_, QSizeF(d.x(), 0)) : QRectF(start_, QSizeF(0, d.y()));
      if (r.width() == 0 && r.height() == 0) r = QRectF(start_, defaultSize(ObjectKind::Line));
    }
    return r;
  }
  if (drag == Drag::Resize) {
    const QRectF area = editor_.objectArea(dragBand_, dragObject_);
    const ObjectDef* o = editor_.object(dragBand_, dragObject_);
    if (o && o->kind == ObjectKind::Line) return QRectF(area.topLeft(), now_);  // a line keeps its direction
    return QRectF(area.topLeft(), now_).normalized();
  }
  return {};
}

void DesignCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // From here on all coordinates are millimetres; hair is one pixel in those units, so lines stay
  // one pixel wide at any zoom.
  p.scale(pixelsPerMm(), pixelsPerMm());
  const PageDef& page = editor_.page();
  const QSizeF sheet = editor_.sheetSize();
  p.fillRect(QRectF(QPointF(0, 0), sheet), Qt::white);
  const double hair = 1 / pixelsPerMm();

  // margins
  p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), hair, Qt::DashLine));
  p.drawRect(QRectF(page.margins.left(), page.margins.top(),
                    page.paperSize().width() - page.margins.left() - page.margins.right(),
                    page.paperSize().height() - page.margins.top() - page.margins.bottom()));

  // bands
  PreparedPage objects{sheet, 0, {}};
  QFont captionFont = font();
  // Set in the scaled painter, so the caption text is 3 mm high.
  captionFont.setPixelSize(3);
  for (int b = 0; b < page.bands.size(); ++b) {
    const BandDef& band = page.bands[b];
    const QRectF caption = editor_.captionArea(b), area = editor_.bandArea(b);
    // A band shows as selected only while none of its objects is.
    const bool selected = editor_.selection().band == b && editor_.selection().object < 0;
    p.fillRect(caption, selected ? QColor(0xff, 0xd8, 0x80) : QColor(0xe4, 0xe8, 0xf0));
    p.setPen(QPen(Qt::darkGray, hair));
    p.setFont(captionFont);
    p.drawText(caption.adjusted(1, 0, -1, 0), Qt::AlignVCenter | Qt::AlignLeft,
               TemplateEditor::bandTypeName(band.type) + QStringLiteral(": ") + band.name +
                   (band.source.isEmpty() ? QString() : QStringLiteral("  (") + band.source + QLatin1Char(')')));
    p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), hair, Qt::DotLine));
    p.drawRect(area);
    for (int o = 0; o < band.objects.size(); ++o)
      objects.objects.append(designObject(band.objects[o], editor_.objectArea(b, o)));
  }
  paintPage(p, objects);

  // pictures from data fields and invisible objects get a dashed outline
  p.setBrush(Qt::NoBrush);
  for (int b = 0; b < page.bands.size(); ++b)
    for (int o = 0; o < page.bands[b].objects.size(); ++o) {
      const ObjectDef& def = page.bands[b].objects[o];
      // Every object but a line gets a dashed box, so it can be found even when it draws nothing
      // itself; a picture bound to a field shows the field's name.
      if (def.kind == ObjectKind::Line) continue;
      p.setPen(QPen(QColor(0x90, 0x90, 0x90), hair, Qt::DashLine));
      p.drawRect(editor_.objectArea(b, o));
      if (def.kind == ObjectKind::Picture && !def.field.isEmpty()) {
        p.setFont(captionFont);
        p.drawText(editor_.objectArea(b, o), Qt::AlignCenter | Qt::TextWordWrap, def.field);
      }
    }

  // selection
  const TemplateEditor::Selection s = editor_.selection();
  if (s.object >= 0) {
    p.setPen(QPen(QColor(0, 0x60, 0xd0), 2 * hair));
    p.drawRect(editor_.objectArea(s.band, s.object).normalized().adjusted(-0.3, -0.3, 0.3, 0.3));
    p.fillRect(handleArea(), QColor(0, 0x60, 0xd0));
  }
  if (drag_ == Drag::Draw || drag_ == Drag::Resize) {
    p.setPen(QPen(QColor(0, 0x60, 0xd0), hair, Qt::DashLine));
    p.drawRect(drawnRect(drag_));
  } else if (drag_ == Drag::Move) {
    const QRectF area = editor_.objectArea(dragBand_, dragObject_);
    p.setPen(QPen(QColor(0, 0x60, 0xd0), hair, Qt::DashLine));
    // The preview keeps the grab offset, so the object does not jump to the pointer, and it snaps
    // the way the final move will.
    p.drawRect(QRectF(snapped(now_ - grab_), area.size()));
  }
}

// The order decides what a press does. An armed kind draws, the handle resizes, and an object is
// selected and moved. A band's bottom edge within 1 mm sets the band's height. Anything else
// selects the band under the pointer, or none.
void DesignCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus();
  const QPointF mm = toMm(event->position().toPoint());
  start_ = now_ = snapped(mm);
  if (newKind_) {
    dragBand_ = editor_.bandAt(mm);
    // A press outside every band draws nothing.
    drag_ = dragBand_ >= 0 ? Drag::Draw : Drag::None;
    return;
  }
  // The handle's hit area reaches 0.5 mm beyond the square on each side.
  if (handleArea().adjusted(-0.5, -0.5, 0.5, 0.5).contains(mm)) {
    drag_ = Drag::Resize;
    dragBand_ = editor_.selection().band;
    dragObject_ = editor_.selection().object;
    return;
  }
  int band = -1, object = -1;
  if (editor_.objectAt(mm, band, object)) {
    editor_.select(band, object);
    drag_ = Drag::Move;
    dragBand_ = band;
    dragObject_ = object;
    grab_ = mm - editor_.objectArea(band, object).topLeft();
    // A move keeps the unsnapped point, so a short click can be told from a drag.
    start_ = now_ = mm;
    return;
  }
  for (int b = 0; b < editor_.page().bands.size(); ++b) {
    const QRectF area = editor_.bandArea(b);
    if (std::abs(mm.y() - area.bottom()) <= 1 && mm.x() >= area.left() && mm.x() <= area.right()) {
      editor_.select(b);
      drag_ = Drag::BandHeight;
      dragBand_ = b;
      return;
    }
  }
  editor_.select(editor_.bandAt(mm));
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ == Drag::None) return;
  const QPointF mm = toMm(event->position().toPoint());
  // A move follows the pointer unsnapped; only the object's corner is snapped once grab_ has been
  // subtracted.
  now_ = drag_ == Drag::Move ? mm : snapped(mm);
  update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || drag_ == Drag::None) return;
  const QPointF mm = toMm(event->position().toPoint());
  now_ = drag_ == Drag::Move ? mm : snapped(mm);
  finishDrag();
}

// drag_ is cleared first, so repaints caused by the editor's signals show no preview. Rectangles
// are made relative to the band's top-left before the editor gets them.
void DesignCanvas::finishDrag() {
  const Drag drag = drag_;
  drag_ = Drag::None;
  switch (drag) {
    case Drag::Draw: {
      const QRectF r = drawnRect(drag).translated(-editor_.bandArea(dragBand_).topLeft());
      editor_.addObject(dragBand_, *newKind_, r);
      emit objectDrawn();
      break;
    }
    case Drag::Move: {
      // A pointer travel under 0.5 mm of Manhattan distance, such as (0.2, 0.2), counts as a click
      // and leaves the object where it is.
      if ((now_ - start_).manhattanLength() < 0.5) break;  // a click selects only
      const QPointF to = snapped(now_ - grab_);
      if (to != editor_.objectArea(dragBand_, dragObject_).topLeft()) editor_.moveObjectTo(dragBand_, dragObject_, to);
      break;
    }
    case Drag::Resize:
      editor_.setObjectRect(dragBand_, dragObject_, drawnRect(drag).translated(-editor_.bandArea(dragBand_).topLeft()));
      break;
    case Drag::BandHeight:
      if (const BandDef* b = editor_.band(dragBand_)) {
        BandDef def = *b;
        // The height is the release point's distance below the band's top, never less than 0.
        def.height = qMax(0.0, now_.y() - editor_.bandArea(dragBand_).top());
        editor_.setBand(dragBand_, def);
      }
      break;
    case Drag::None:
      break;
  }
  update();
}

void DesignCanvas::keyPressEvent(QKeyEvent* event) {
  const TemplateEditor::Selection s = editor_.selection();
  // Delete removes whatever removeSelected takes as selected, whether an object or a band.
  if (event->key() == Qt::Key_Delete) {
    editor_.removeSelected();
    return;
  }
  const ObjectDef* o = editor_.selectedObject();
  QPointF step;
  switch (event->key()) {
    case Qt::Key_Left:
      step = {-1, 0};
      break;
    case Qt::Key_Right:
      step = {1, 0};
      break;
    case Qt::Key_Up:
      step = {0, -1};
      break;
    case Qt::Key_Down:
      step = {0, 1};
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // An arrow key moves the selected object's stored rect by 1 mm; without a selected object it
  // does nothing, and other keys go on to QWidget.
  if (o) editor_.setObjectRect(s.band, s.object, o->rect.translated(step));
}

}  // namespace report
