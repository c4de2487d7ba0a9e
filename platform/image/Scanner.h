#pragma once
// Scanners through SANE: the devices, the ranges of the adjustable options and scanning one page.
// A page is read in a worker thread; the caller waits in an event loop, so the window stays drawn and
// the progress reaches it. All SANE calls of the process are serialised.

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace image {

struct ScanDevice {
  QString name;   // SANE's device name, used to open it
  QString label;  // maker and model for the user
};

enum class ScanMode { BlackWhite, Gray, Color };

// One adjustable option: its current value and range; not available when the device has none.
struct ScanOption {
  bool available = false;
  double value = 0;
  double min = 0;
  double max = 255;
};

struct ScanOptions {
  ScanOption threshold;
  ScanOption brightness;
  ScanOption contrast;
};

struct ScanRequest {
  QString device;
  ScanMode mode = ScanMode::BlackWhite;
  int dpi = 200;
  // Set only where the device offers the option.
  std::optional<double> threshold;
  std::optional<double> brightness;
  std::optional<double> contrast;
};

class Scanner : public QObject {
  Q_OBJECT

 public:
  explicit Scanner(QObject* parent = nullptr);

  // Every device SANE finds; empty when there is none or SANE cannot start.
  static QList<ScanDevice> devices();
  // Reads the options of a device; false when it cannot be opened or asked.
  static bool readOptions(const QString& device, ScanOptions& options);

  // Scans one page; a null image, and the reason in error, when it fails. Emits progress (0 to 100)
  // while the page is read.
  QImage scan(const ScanRequest& request, QString* error = nullptr);

 signals:
  void progress(int percent);
};

}  // namespace image
