#pragma once
// The report designer: bands and objects (text, line, rectangle, picture, check box) are placed on the
// page with the mouse, moved and resized, their properties edited beside the page; every change can
// be undone. "Vorschau" prepares the template with the data the caller binds and shows it in the
// preview window; "Speichern" hands the template to the caller's save handler or writes it into a
// .fr3 file (asked for through the prompt seam). Closing with unsaved changes asks first.
//
// The window knows nothing of the data it designs for: the caller binds row sources and values for
// the preview through the report setup, and decides where a saved template goes.

#include <QDialog>
#include <functional>

#include "platform/report/Report.h"
#include "platform/report/TemplateEditor.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace report {

class DesignCanvas;

class DesignerWindow : public QDialog {
  Q_OBJECT

 public:
  // Stores the template; saveAs for "Speichern unter...". True when it was stored.
  using SaveHandler = std::function<bool(const Template& layout, bool saveAs)>;
  // Binds row sources and values to the report the preview prepares.
  using ReportSetup = std::function<void(Report& report)>;

  // What a mouse press on the page does; the drawing tools in the order of ObjectKind.
  enum class Tool { Select, Text, Line, Rectangle, Picture, CheckBox };

  explicit DesignerWindow(QWidget* parent = nullptr);
  ~DesignerWindow() override;

  // A template to edit (a blank one when it has no page); fileName is where "Speichern" writes it when
  // no save handler is set (empty: asked at the first save).
  void setTemplate(const Template& layout, const QString& fileName = {});
  // Opens a .fr3 file; false with the message shown when it is no template.
  bool openFile(const QString& fileName);
  QString fileName() const { return fileName_; }
  void setSaveHandler(SaveHandler handler) { saveHandler_ = std::move(handler); }
  void setReportSetup(ReportSetup setup) { reportSetup_ = std::move(setup); }
  // Where the open and save dialogs start while the template has no file of its own.
  void setTemplateFolder(const QString& folder) { templateFolder_ = folder; }
  // Callers that have no data to preview with switch the preview off.
  void setPreviewEnabled(bool enabled);

  TemplateEditor& editor() { return editor_; }
  DesignCanvas* canvas() const { return canvas_; }
  Tool tool() const { return tool_; }
  void setTool(Tool tool);

  // Runs the window modally through the prompt seam.
  int execute();

  // The actions of the buttons.
  bool save(bool saveAs = false);
  void newTemplate();
  bool openWithDialog();
  // Prepares the template and shows it in the preview window; false when it could not be prepared.
  bool preview();
  // Writes the controls of the property panel into the selected object, band or page.
  void applyProperties();
  // True when there is nothing unsaved or the user chose to save or drop it.
  bool confirmDiscard();

  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildPanel();
  void loadProperties();
  void updateActions();
  ObjectDef objectFromControls(const ObjectDef& current) const;
  BandDef bandFromControls(const BandDef& current) const;

  TemplateEditor editor_;
  QString fileName_;
  QString templateFolder_;
  SaveHandler saveHandler_;
  ReportSetup reportSetup_;
  Tool tool_ = Tool::Select;
  bool loading_ = false;
  QString shownFont_;  // the family the font box showed for the selected object

  DesignCanvas* canvas_;
  QPushButton* btNew;
  QPushButton* btOpen;
  QPushButton* btSave;
  QPushButton* btSaveAs;
  QPushButton* btUndo;
  QPushButton* btRedo;
  QPushButton* btPreview;
  QComboBox* cbBandType;
  QPushButton* btAddBand;
  QPushButton* btDelete;
  QPushButton* btClose;
  QButtonGroup* tools_;
  QComboBox* cbPage;
  QLabel* lbStatus;

  // page
  QGroupBox* gbPage;
  QLineEdit* edReportName;
  QComboBox* cbPaper;
  QDoubleSpinBox* sbPageWidth;
  QDoubleSpinBox* sbPageHeight;
  QComboBox* cbOrientation;
  QDoubleSpinBox* sbMarginLeft;
  QDoubleSpinBox* sbMarginTop;
  QDoubleSpinBox* sbMarginRight;
  QDoubleSpinBox* sbMarginBottom;
  // band
  QGroupBox* gbBand;
  QLabel* lbBandType;
  QLineEdit* edBandName;
  QDoubleSpinBox* sbBandHeight;
  QLineEdit* edSource;
  QSpinBox* sbRows;
  QLineEdit* edCondition;
  QLineEdit* edChild;
  QCheckBox* cbRepeat;
  QCheckBox* cbKeepWithData;
  QCheckBox* cbNewPage;
  QCheckBox* cbSplit;
  QCheckBox* cbFirstPage;
  QCheckBox* cbLastPage;
  // object
  QGroupBox* gbObject;
  QLabel* lbObjectKind;
  QLineEdit* edObjectName;
  QLineEdit* edTag;
  QDoubleSpinBox* sbX;
  QDoubleSpinBox* sbY;
  QDoubleSpinBox* sbWidth;
  QDoubleSpinBox* sbHeight;
  QLabel* lbText;
  QPlainTextEdit* meText;
  QFontComboBox* cbFont;
  QDoubleSpinBox* sbFontSize;
  QCheckBox* cbBold;
  QCheckBox* cbItalic;
  QCheckBox* cbUnderline;
  QComboBox* cbAlign;
  QComboBox* cbVAlign;
  QCheckBox* cbWrap;
  QLineEdit* edColor;
  QLineEdit* edFill;
  QCheckBox* cbFrameLeft;
  QCheckBox* cbFrameTop;
  QCheckBox* cbFrameRight;
  QCheckBox* cbFrameBottom;
  QDoubleSpinBox* sbFrameWidth;
  QLineEdit* edFrameColor;
  QComboBox* cbStretch;
  QCheckBox* cbShift;
  QComboBox* cbShape;
  QLineEdit* edFile;
  QLineEdit* edField;
  QCheckBox* cbKeepAspect;
};

}  // namespace report
