#!/usr/bin/python3
# The slow layer of scripts/slow-stick: the files of a folder passed through FUSE, every write, flush
# and fsync held back as on a cheap stick. Runs in the foreground until unmounted. A file SETTINGS
# holding "MS_PER_WRITE KB_PER_SECOND" changes the pace while it runs (read at most once a second); while
# a file SETTINGS.pulled exists, every write, flush and fsync fails (the stick pulled). A file
# SETTINGS.badread holding "NAME OFFSET LENGTH" makes every read of the file NAME that touches those bytes
# fail (a stick whose cells went bad); present at the start, reads then bypass the system's cache.
#   slow-stick-layer.py BACKING MOUNTPOINT MS_PER_WRITE KB_PER_SECOND [SETTINGS]
import errno
import os
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class SlowLayer(Operations):
    def __init__(self, root, delay_ms, rate_kb, settings=None):
        self.root = root
        self._pace(delay_ms, rate_kb)
        self.settings = settings
        self.read_at = 0.0
        # One write at a time, as a stick's controller takes them.
        self.pacing = threading.Lock()
        self.pulled = settings + '.pulled' if settings else None
        self.badread = settings + '.badread' if settings else None

    def _gone(self):
        if self.pulled and os.path.exists(self.pulled):
            raise FuseOSError(errno.EIO)

    def _path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def _pace(self, delay_ms, rate_kb):
        self.delay = delay_ms / 1000.0
        self.rate = max(1.0, rate_kb) * 1024.0

    def _wait(self, nbytes):
        with self.pacing:
            now = time.monotonic()
            if self.settings and now - self.read_at > 1.0:
                self.read_at = now
                try:
                    with open(self.settings) as f:
                        delay_ms, rate_kb = f.read().split()[:2]
                    self._pace(float(delay_ms), float(rate_kb))
                except (OSError, ValueError):
                    pass
            time.sleep(self.delay + nbytes / self.rate)

    def getattr(self, path, fh=None):
        st = os.lstat(self._path(path))
        return {key: getattr(st, key) for key in
                ('st_mode', 'st_nlink', 'st_uid', 'st_gid', 'st_size', 'st_atime', 'st_mtime', 'st_ctime')}

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self._path(path))

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        return {key: getattr(st, key) for key in
                ('f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail', 'f_ffree', 'f_files', 'f_flag',
                 'f_frsize', 'f_namemax')}

    def open(self, path, flags):
        return os.open(self._path(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        bad = False
        if self.badread and os.path.exists(self.badread):
            try:
                with open(self.badread) as f:
                    name, start, length = f.read().split()[:3]
                bad = path.lstrip('/') == name and offset < int(start) + int(length) and offset + size > int(start)
            except (OSError, ValueError):
                pass
        if bad:
            raise FuseOSError(errno.EIO)
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        self._wait(len(data))
        self._gone()
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(self._path(path), length)

    def flush(self, path, fh):
        self._wait(0)
        self._gone()
        return 0

    def fsync(self, path, datasync, fh):
        self._wait(0)
        self._gone()
        os.fsync(fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0

    def unlink(self, path):
        os.unlink(self._path(path))

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._path(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._path(path), times)

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)


if __name__ == '__main__':
    backing, mountpoint, delay, rate = sys.argv[1:5]
    settings = sys.argv[5] if len(sys.argv) > 5 else None
    FUSE(SlowLayer(os.path.realpath(backing), float(delay), float(rate), settings), mountpoint, foreground=True,
         nothreads=False, direct_io=bool(settings and os.path.exists(settings + '.badread')))
