/*
 * Builds a task dialog window from a TaskDialog description. The main panel comes first, in the
 * base colour, with the icon, the instruction, the content and the custom command links. An
 * optional row of common buttons and the verification box follows, then an optional footer, all
 * divided by thin lines. Every button goes through addButton, which records its result in buttons_
 * and closes the dialog with that result on a click. The constructor then derives the Esc result
 * and the default button from that list, so both panels must be built first.
 */
#include "platform/ui/TaskDialogWindow.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/ui/DialogParts.h"

namespace ui {

namespace {

constexpr int iconExtent = 40;
constexpr int textWidth = 400;  // wide enough for a sentence per line, narrow enough to read

// Classic task-dialog blue on light backgrounds, a light blue on dark themes.
QColor instructionColor(const QPalette& palette) {
  // Lightness runs from 0 to 255, so a base above the middle counts as a light theme.
  return palette.color(QPalette::Base).lightness() > 128 ? QColor(0x00, 0x33, 0x99) : QColor(0x8a, 0xb4, 0xf8);
}

// Each channel is blended linearly: share 0 gives a and 1 gives b. With 0.10 the result keeps nine
// tenths of a, which is the faint hover face used below.
QColor mix(const QColor& a, const QColor& b, qreal share) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * share, a.greenF() + (b.greenF() - a.greenF()) * share,
                          a.blueF() + (b.blueF() - a.blueF()) * share);
}

// A flat, left-aligned button with an arrow that lights up under the mouse and is framed while it is
// the default; the colours follow the palette so dark themes stay readable.
QPushButton* commandLink(const QString& caption, QWidget* parent) {
  auto* link = new QPushButton(caption, parent);
  // The object name lets the style sheet below reach only these links and no other push buttons.
  link->setObjectName(QStringLiteral("commandLink"));
  link->setIcon(link->style()->standardIcon(QStyle::SP_CommandLink, nullptr, link));
  link->setIconSize(QSize(20, 20));
  link->setCursor(Qt::PointingHandCursor);
  QFont font = link->font();
  font.setPointSizeF(font.pointSizeF() * 1.15);
  link->setFont(font);
  const QPalette pal = parent->palette();
  const QColor base = pal.color(QPalette::Base);
  const QColor accent = pal.color(QPalette::Highlight);
  link->setStyleSheet(
      QStringLiteral("QPushButton#commandLink { text-align: left; padding: 8px 12px; border: 1px solid transparent;"
                     " border-radius: 4px; background: transparent; color: %1; }"
                     "QPushButton#commandLink:hover { background: %2; border-color: %3; }"
                     "QPushButton#commandLink:default, QPushButton#commandLink:focus { border-color: %3; }"
                     "QPushButton#commandLink:pressed { background: %4; }")
          .arg(instructionColor(pal).name(), mix(base, accent, 0.10).name(), mix(base, accent, 0.45).name(),
               mix(base, accent, 0.22).name()));
  return link;
}

QFrame* separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  QPalette pal = line->palette();
  // A plain horizontal line is drawn in the WindowText colour; the Mid tone makes it lighter than
  // the text.
  pal.setColor(QPalette::WindowText, pal.color(QPalette::Mid));
  line->setPalette(pal);
  return line;
}

}  // namespace

TaskDialogWindow::TaskDialogWindow(const TaskDialog& dialog, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TaskDialogWindow"));
  setWindowTitle(dialog.title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // With a fixed size the window takes its layout's size hint and cannot be resized, so the fixed
  // text width of the labels decides its width.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(makeMainPanel(dialog));
  if (QWidget* panel = makeButtonPanel(dialog)) {
    layout->addWidget(separator(this));
    layout->addWidget(panel);
  }
  if (!dialog.footer.isEmpty()) {
    layout->addWidget(separator(this));
    auto* footer = richLabel(dialog.footer);
    footer->setContentsMargins(20, 10, 20, 12);
    layout->addWidget(footer);
  }

  std::vector<ButtonChoice> choices;
  // Buttons are listed in the order they were added: the custom links first, then the common
  // buttons.
  for (const auto& [result, button] : buttons_) choices.push_back({result, button->text()});
  escapeResult_ = escapeResult(choices);
  default_ = button(dialog.defaultButton);
  // Without a matching default, the first button added takes that role, which is the first command
  // link when there are any. The list is expected to hold a button here, because makeButtonPanel
  // adds OK when no button at all is asked for.
  if (!default_) default_ = buttons_.front().second;
  default_->setDefault(true);
  default_->setFocus();
}

QLabel* TaskDialogWindow::richLabel(const QString& text) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::RichText);
  QString html = text;
  // Rich text ignores plain line breaks, so each "\n" becomes a <br> to keep the caller's lines.
  label->setText(html.replace(QLatin1Char('\n'), QStringLiteral("<br>")));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
  label->setOpenExternalLinks(false);
  // When a link is clicked, it is handed to QDesktopServices, which opens it with the system's
  // handler.
  connect(label, &QLabel::linkActivated, label, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
  return label;
}

QWidget* TaskDialogWindow::makeMainPanel(const TaskDialog& dialog) {
  auto* panel = new QWidget(this);
  QPalette pal = panel->palette();
  // Window and Button both take the Base colour, so the panel and the transparent command links on
  // it share the background of a text field.
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  pal.setColor(QPalette::Button, pal.color(QPalette::Base));
  panel->setPalette(pal);
  panel->setAutoFillBackground(true);

  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(20, 20, 24, 20);
  row->setSpacing(16);
  if (dialog.icon != Icon::None) {
    auto* icon = new QLabel(panel);
    icon->setPixmap(dialogPixmap(dialog.icon, iconExtent, this));
    icon->setFixedSize(iconExtent, iconExtent);
    row->addWidget(icon, 0, Qt::AlignTop);
  }

  auto* column = new QVBoxLayout;
  column->setSpacing(12);
  row->addLayout(column, 1);
  if (!dialog.instruction.isEmpty()) {
    auto* instruction = new QLabel(dialog.instruction, panel);
    instruction->setTextFormat(Qt::PlainText);
    instruction->setWordWrap(true);
    instruction->setFixedWidth(textWidth);
    QFont font = instruction->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    instruction->setFont(font);
    QPalette ipal = instruction->palette();
    ipal.setColor(QPalette::WindowText, instructionColor(pal));
    instruction->setPalette(ipal);
    column->addWidget(instruction);
  }
  if (!dialog.content.isEmpty()) {
    auto* content = richLabel(dialog.content);
    content->setParent(panel);
    content->setFixedWidth(textWidth);
    column->addWidget(content);
  }

  if (!dialog.customButtons.isEmpty()) {
    auto* links = new QVBoxLayout;
    links->setSpacing(2);
    links->setContentsMargins(0, 4, 0, 0);
    // Custom results count up from mrCustom1 in caption order, so the third caption answers
    // mrCustom1 + 2.
    int result = mrCustom1;
    for (const QString& caption : dialog.customButtons)
      links->addWidget(addButton(commandLink(caption, panel), result++));
    column->addLayout(links);
  }
  column->addStretch(1);
  return panel;
}

QWidget* TaskDialogWindow::makeButtonPanel(const TaskDialog& dialog) {
  auto common = commonButtons(dialog.commonButtons);
  // A dialog without any button could not be closed: it gets OK, as an acknowledgement.
  if (common.empty() && dialog.customButtons.isEmpty()) common = commonButtons(btnOk);
  // With neither common buttons nor a check box there is no row at all, and the dialog is closed
  // through its command links.
  if (common.empty() && dialog.verificationText.isEmpty()) return nullptr;

  auto* panel = new QWidget(this);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(20, 12, 20, 12);
  row->setSpacing(8);
  if (!dialog.verificationText.isEmpty()) {
    verification_ = new QCheckBox(dialog.verificationText, panel);
    row->addWidget(verification_);
  }
  row->addStretch(1);
  for (const auto& c : common) {
    auto* button = new QPushButton(c.caption, panel);
    button->setMinimumWidth(96);
    row->addWidget(addButton(button, c.result));
  }
  return panel;
}

QPushButton* TaskDialogWindow::addButton(QPushButton* button, int result) {
  // autoDefault lets whichever button has the focus answer Enter.
  button->setAutoDefault(true);
  connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
  buttons_.emplace_back(result, button);
  return button;
}

QPushButton* TaskDialogWindow::button(int result) const {
  for (const auto& [r, b] : buttons_)
    if (r == result) return b;
  return nullptr;
}

// This is false when the dialog has no verification check box.
bool TaskDialogWindow::verified() const { return verification_ && verification_->isChecked(); }

void TaskDialogWindow::reject() {
  // escapeResult_ is fixed in the constructor from the buttons present. done() with it ends exec()
  // as if that button had been clicked.
  if (escapeResult_ != mrNone) done(escapeResult_);
}

}  // namespace ui
