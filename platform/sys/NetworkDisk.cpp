/*
 * Judges a folder by the file system type Qt reports for its mount; prefixes also catch variants
 * such as nfs4.
 */
#include "platform/sys/NetworkDisk.h"

#include <QStorageInfo>

namespace sys {

bool onNetworkDisk(const QString& AFolder) {
  const QByteArray type = QStorageInfo(AFolder).fileSystemType();
  return type.startsWith("fuse.sshfs") || type == "cifs" || type == "smb3" || type.startsWith("nfs") ||
         type == "9p" || type == "afs";
}

}  // namespace sys
