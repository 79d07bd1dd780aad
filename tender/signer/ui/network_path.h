// Whether a path lies on a network file system (the open command warns before such a package).
#pragma once

#include <QString>

// True when the nearest existing folder of the path is on NFS, SMB/CIFS or a FUSE mount.
bool isNetworkPath(const QString& path);
// The statfs file-system types counted as network drives.
bool isNetworkFileSystemType(long type);
