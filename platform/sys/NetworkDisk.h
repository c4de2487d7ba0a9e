#pragma once
// Where a file lies on a network file system (a share of another computer): every read of it crosses
// the network. A FUSE disk on a stick of this computer is none, unlike for sys::onShare, which asks
// whether file attributes and locks may lag.
#include <QString>

namespace sys {

// Whether the folder AFolder lies on a network file system (NFS, SMB/CIFS, sshfs, 9P, AFS).
bool onNetworkDisk(const QString& AFolder);

}  // namespace sys
