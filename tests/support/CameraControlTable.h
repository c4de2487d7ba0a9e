#pragma once
// A camera's driver settings as a table the test fills: values, settings that refuse a change, and
// every change that reached the "camera". View hands the table to a window that owns its source.

#include <QHash>
#include <QSet>
#include <functional>

#include "platform/image/CameraControls.h"

namespace test {

class CameraControlTable : public image::CameraControls {
 public:
  QList<image::CameraControl> table;
  QHash<quint32, qint32> values;
  QSet<quint32> refusing;                  // setValue fails for these
  QList<QPair<quint32, qint32>> writes;    // what was set, in order
  QString openError;                       // as if the device could not be opened
  // Runs after each change that took, e.g. to switch another setting inactive.
  std::function<void(CameraControlTable&, quint32 id, qint32 value)> afterSet;

  image::CameraControl* control(quint32 id) {
    for (image::CameraControl& c : table)
      if (c.id == id) return &c;
    return nullptr;
  }

  QList<image::CameraControl> controls() override {
    error_ = openError;
    return openError.isEmpty() ? table : QList<image::CameraControl>();
  }
  std::optional<qint32> value(quint32 id) override {
    if (!values.contains(id)) return std::nullopt;
    return values.value(id);
  }
  bool setValue(quint32 id, qint32 value) override {
    if (refusing.contains(id)) {
      error_ = QStringLiteral("Die Einstellung lässt sich nicht ändern: Das Gerät ist gerade belegt.");
      return false;
    }
    error_.clear();
    writes.append({id, value});
    values.insert(id, value);
    if (afterSet) afterSet(*this, id, value);
    return true;
  }
  QString errorString() const override { return error_; }

  // A source over this table for a window that frees its source.
  class View : public image::CameraControls {
   public:
    explicit View(CameraControlTable& t) : t_(t) {}
    QList<image::CameraControl> controls() override { return t_.controls(); }
    std::optional<qint32> value(quint32 id) override { return t_.value(id); }
    bool setValue(quint32 id, qint32 value) override { return t_.setValue(id, value); }
    QString errorString() const override { return t_.errorString(); }

   private:
    CameraControlTable& t_;
  };

 private:
  QString error_;
};

}  // namespace test
