#pragma once
// Scanning paper documents of a pupil: the scanned pages page by page, simple image tools, and all
// pages saved as one PDF or TIFF document of the pupil through the document store. The scanner
// dialog (fScan) fills the page list.

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>

#include "platform/image/Scanner.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabBar;
class QToolButton;

namespace image {
class ImageView;
}

class TfrmDokumentScan : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDokumentScan(QWidget* parent = nullptr);
  ~TfrmDokumentScan() override;

  // Runs the window for the pupil APID (ATitel is not used); true whether the user saved or closed.
  bool execute(int APID, const QString& ATitel);

  // Shows page AIndex (from 0) with the page tabs; no pages clear the view.
  void ShowPage(int AIndex);
  // The view's picture becomes the page of the selected tab.
  void StorePage();
  // Writes the pages into a temporary file of the chosen format and hands it to the document store.
  void SaveScan();
  // The picture in the view, which the tools change.
  const QImage& ViewImage() const { return FViewImage; }
  // Shows a picture in the view without storing it as a page.
  void SetViewImage(const QImage& AImage);
  // Applies a tool to the view's picture and stores it as the page of the selected tab.
  void ApplyTool(const std::function<QImage(const QImage&)>& ATool);

  int FPID = -1;
  QList<QImage> ScanPages;
  // The temporary file of the last save; it is removed once the document store has read it.
  QString ScanTempFile;
  QList<image::ScanDevice> FDevices;

  image::ImageView* ImageView;
  QTabBar* tcPages;
  QPushButton* btScannen;
  QToolButton* btTools;
  QPushButton* btSpeichern;
  QComboBox* cbFormat;
  QPushButton* btSchliessen;
  QLabel* lbScanner;
  QMenu* pmTools;

  QAction* acFreistellen;
  QAction* acDrehen;
  QAction* acDrehen90;
  QAction* acDrehen180;
  QAction* acDrehen270;
  QAction* acVertikal;
  QAction* acHorizontal;
  QAction* acFarbenAendern;
  QAction* acWeissabgleich;
  QAction* acMethode1;
  QAction* acMethode2;
  QAction* acMethode3;
  QAction* acSchwarzWeiss;
  QAction* acFarbenReduzieren;
  QAction* acSchaerfen;
  QAction* acBildOeffnen;
  QAction* acBildSpeichern;
  QAction* acDrucken;
  QAction* acZoom100;
  QAction* acSeitenbreite;
  QAction* acGanzeSeite;
  QAction* acRueckgaengig;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void btScannenClick();
  void BuildTools();
  void Undo();
  void BildOeffnen();
  void BildSpeichernUnter();
  void Drucken();
  void UpdateButtons();

  QImage FViewImage;
  QList<QImage> FUndo;
  bool FAutoFit = true;
  QString FOpenDir;
};
