#pragma once

#include <string>

namespace store {

// The SQLite file a location names, resolved: a file: URI read as SQLite reads one, then the
// absolute path with every link and ./.. followed, so that every spelling of one file gives
// the same path. Refused with StoreError (BadLocation) when it cannot serve as a store: a
// folder, a FIFO or another file that is not a regular one, a link that leads nowhere, a
// folder that does not exist; with NetworkFileSystem when the file lies on one (SQLite's
// locks do not hold there). Creates nothing.
std::string resolvedSqliteFile(const std::string& location);

// Whether a file system of this type (statfs's f_type) is reached over a network: NFS, SMB and
// CIFS, AFS, Coda, 9P, Ceph, and any FUSE mount (sshfs and the like; FUSE does not say which).
bool isNetworkFileSystem(long type);

} // namespace store
