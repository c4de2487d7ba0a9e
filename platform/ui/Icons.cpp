#include "platform/ui/Icons.h"

#include <QDir>
#include <QFile>

namespace ui {

namespace {

QString ownIconPath(const QString& name) {
  return QStringLiteral(":/ICON/%1.svg").arg(name);
}

const QString kNeutral = QStringLiteral("symbol-neutral");

bool initialised = false;

}  // namespace

void initIcons() {
  if (initialised) return;
  initialised = true;
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& dir : {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")})
    if (!paths.contains(dir) && QDir(dir).exists()) paths.append(dir);
  QIcon::setThemeSearchPaths(paths);
  QIcon::setThemeName(QStringLiteral("breeze"));
  QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

bool hasIcon(const QString& name) {
  initIcons();
  if (name.isEmpty()) return false;
  return QFile::exists(ownIconPath(name)) || !QIcon::fromTheme(name).isNull();
}

QIcon icon(const QString& name) {
  initIcons();
  if (!name.isEmpty()) {
    // Our drawings exist only for names the theme lacks; asked first, they keep the theme from
    // answering with the symbol of a shorter name ("a-b-c" falls back to "a-b").
    if (QFile::exists(ownIconPath(name))) return QIcon(ownIconPath(name));
    QIcon themed = QIcon::fromTheme(name);
    if (!themed.isNull()) return themed;
  }
  return QIcon(ownIconPath(kNeutral));
}

}  // namespace ui
