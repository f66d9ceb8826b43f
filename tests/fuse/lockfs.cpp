// lockfs: a FUSE file system for the tests that passes every call through to a backing folder
// and makes flock a record lock, as SMB and some FUSE servers do: a flock is an OFD lock over
// the whole backing file, taken on the backing descriptor of that open, so that it conflicts
// with record locks of other opens; record locks (lockf, fcntl, OFD) are OFD locks on the same
// descriptor. With --nfs, an exclusive flock on an open for reading alone is refused (EBADF), as
// NFS refuses it.
//
//   lockfs [--nfs] BACKING MOUNTPOINT
//
// Runs in the foreground until unmounted. Built on the low-level API: the high-level one keeps a
// lock table of its own and never asks the server.
#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Serves FUSE requests by turning the kernel's inode number back into a backing descriptor and
// making the matching system call. Lookups and creations go through lookupEntry, which keeps one
// counted Inode per backing object in a table shared by the worker threads, until forgets use up
// the count. Opening a file or folder puts an Open or Dir in fi->fh, which later requests on that
// handle use and the release frees. Locks of both kinds end in setLock, on the descriptor of the
// open they came through.
struct Inode {
  int fd = -1;  // O_PATH on the backing object
  dev_t dev = 0;
  ino_t ino = 0;
  std::uint64_t lookups = 0;
};

struct Open {
  int fd = -1;
  // The caller's own flags, kept because fd may be open for more than was asked; opFlock tests
  // them.
  int flags = 0;
};

// offset is where reading goes on after the last entry handed to the kernel; entry is one already
// read that did not fit in the reply.
struct Dir {
  DIR* dir = nullptr;
  off_t offset = 0;
  struct dirent* entry = nullptr;
};

bool nfsLike = false;
// Kept out of the table and never freed: forgetOne skips the root.
Inode rootInode;
std::mutex tableLock;
std::map<std::pair<dev_t, ino_t>, Inode*> table;

// Other inode numbers are addresses of Inodes from lookupEntry, valid until forgetOne deletes
// them; FUSE_ROOT_ID is a fixed number, not an address.
Inode& inodeOf(fuse_ino_t ino) {
  return ino == FUSE_ROOT_ID ? rootInode : *reinterpret_cast<Inode*>(ino);
}
int fdOf(fuse_ino_t ino) { return inodeOf(ino).fd; }
Open& openOf(fuse_file_info* fi) { return *reinterpret_cast<Open*>(fi->fh); }
// Calls such as fchmod and fgetxattr refuse an O_PATH descriptor; their path forms reach the same
// object through this name.
std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The owner a new object gets: the caller, and the folder's group where it is set-group-id.
void giveToCaller(fuse_req_t req, int parent, int fd, const char* name) {
  const fuse_ctx* ctx = fuse_req_ctx(req);
  struct stat folder;
  gid_t gid = ctx->gid;
  // For a caller of group 100 in a set-group-id folder of group 50, the new object gets 50;
  // without that bit it gets 100.
  if (::fstat(parent, &folder) == 0 && (folder.st_mode & S_ISGID)) gid = folder.st_gid;
  if (fd >= 0)
    (void)::fchown(fd, ctx->uid, gid);
  else
    (void)::fchownat(parent, name, ctx->uid, gid, AT_SYMLINK_NOFOLLOW);
}

int lookupEntry(fuse_ino_t parent, const char* name, fuse_entry_param& e) {
  // The zeroed timeouts tell the kernel not to cache the name or the attributes, so changes made
  // directly in the backing folder are seen.
  std::memset(&e, 0, sizeof e);
  const int fd = ::openat(fdOf(parent), name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  if (::fstatat(fd, "", &e.attr, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  std::lock_guard<std::mutex> guard(tableLock);
  // Keyed by device and inode number, so hard links share one Inode. Its open descriptor keeps the
  // object alive, so the number cannot be reused meanwhile.
  Inode*& inode = table[{e.attr.st_dev, e.attr.st_ino}];
  if (inode != nullptr) {
    ::close(fd);
  } else {
    inode = new Inode;
    inode->fd = fd;
    inode->dev = e.attr.st_dev;
    inode->ino = e.attr.st_ino;
  }
  // Counted under the lock, so that a forget on another thread cannot delete the Inode between
  // finding it and counting this lookup.
  ++inode->lookups;
  e.ino = reinterpret_cast<fuse_ino_t>(inode);
  return 0;
}

void replyEntry(fuse_req_t req, fuse_ino_t parent, const char* name) {
  fuse_entry_param e;
  const int err = lookupEntry(parent, name, e);
  if (err != 0)
    fuse_reply_err(req, err);
  else
    fuse_reply_entry(req, &e);
}

void forgetOne(fuse_ino_t ino, std::uint64_t n) {
  if (ino == FUSE_ROOT_ID) return;
  std::lock_guard<std::mutex> guard(tableLock);
  Inode* inode = reinterpret_cast<Inode*>(ino);
  // The kernel gives lookups back in batches: with 3 counted, a forget of 2 leaves 1, and a
  // further forget of 1 removes the Inode.
  if (inode->lookups > n) {
    inode->lookups -= n;
    return;
  }
  table.erase({inode->dev, inode->ino});
  ::close(inode->fd);
  delete inode;
}

void opInit(void*, fuse_conn_info* conn) {
  // Locks go to the server, flock included; lists of access are the backing folder's.
  conn->want |= FUSE_CAP_POSIX_LOCKS | FUSE_CAP_FLOCK_LOCKS;
  if (conn->capable & FUSE_CAP_POSIX_ACL) conn->want |= FUSE_CAP_POSIX_ACL;
  conn->want &= ~FUSE_CAP_WRITEBACK_CACHE;
}

void opLookup(fuse_req_t req, fuse_ino_t parent, const char* name) { replyEntry(req, parent, name); }

void opForget(fuse_req_t req, fuse_ino_t ino, std::uint64_t n) {
  forgetOne(ino, n);
  fuse_reply_none(req);
}

void opForgetMulti(fuse_req_t req, size_t count, fuse_forget_data* forgets) {
  for (size_t i = 0; i < count; ++i) forgetOne(forgets[i].ino, forgets[i].nlookup);
  fuse_reply_none(req);
}

void opGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  struct stat st;
  if (::fstatat(fdOf(ino), "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
    return (void)fuse_reply_err(req, errno);
  fuse_reply_attr(req, &st, 0);
}

// Applies the asked changes in turn and stops at the first failure; those already made stay. Mode,
// size and times go through the open handle when there is one, otherwise through the /proc name.
void opSetattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int valid, fuse_file_info* fi) {
  const int fd = fdOf(ino);
  const std::string path = procPath(fd);
  int rc = 0;
  if (valid & FUSE_SET_ATTR_MODE)
    rc = fi != nullptr ? ::fchmod(openOf(fi).fd, attr->st_mode) : ::chmod(path.c_str(), attr->st_mode);
  if (rc == 0 && (valid & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID))) {
    const uid_t uid = (valid & FUSE_SET_ATTR_UID) ? attr->st_uid : static_cast<uid_t>(-1);
    const gid_t gid = (valid & FUSE_SET_ATTR_GID) ? attr->st_gid : static_cast<gid_t>(-1);
    rc = ::fchownat(fd, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
  }
  if (rc == 0 && (valid & FUSE_SET_ATTR_SIZE))
    rc = fi != nullptr ? ::ftruncate(openOf(fi).fd, attr->st_size) : ::truncate(path.c_str(), attr->st_size);
  if (rc == 0 && (valid & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME))) {
    struct timespec tv[2];
    // A time not asked for stays untouched. Times are set after the size, because truncating moves
    // the modification time itself.
    tv[0].tv_nsec = tv[1].tv_nsec = UTIME_OMIT;
    if (valid & FUSE_SET_ATTR_ATIME_NOW)
      tv[0].tv_nsec = UTIME_NOW;
    else if (valid & FUSE_SET_ATTR_ATIME)
      tv[0] = attr->st_atim;
    if (valid & FUSE_SET_ATTR_MTIME_NOW)
      tv[1].tv_nsec = UTIME_NOW;
    else if (valid & FUSE_SET_ATTR_MTIME)
      tv[1] = attr->st_mtim;
    rc = fi != nullptr ? ::futimens(openOf(fi).fd, tv) : ::utimensat(AT_FDCWD, path.c_str(), tv, 0);
  }
  if (rc != 0) return (void)fuse_reply_err(req, errno);
  opGetattr(req, ino, fi);
}

void opReadlink(fuse_req_t req, fuse_ino_t ino) {
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlinkat(fdOf(ino), "", buf, sizeof buf - 1);
  if (n < 0) return (void)fuse_reply_err(req, errno);
  buf[n] = 0;
  fuse_reply_readlink(req, buf);
}

void opMkdir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode) {
  if (::mkdirat(fdOf(parent), name, mode) != 0) return (void)fuse_reply_err(req, errno);
  giveToCaller(req, fdOf(parent), -1, name);
  replyEntry(req, parent, name);
}

void opMknod(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, dev_t rdev) {
  if (::mknodat(fdOf(parent), name, mode, rdev) != 0) return (void)fuse_reply_err(req, errno);
  giveToCaller(req, fdOf(parent), -1, name);
  replyEntry(req, parent, name);
}

void opSymlink(fuse_req_t req, const char* target, fuse_ino_t parent, const char* name) {
  if (::symlinkat(target, fdOf(parent), name) != 0) return (void)fuse_reply_err(req, errno);
  giveToCaller(req, fdOf(parent), -1, name);
  replyEntry(req, parent, name);
}

void opLink(fuse_req_t req, fuse_ino_t ino, fuse_ino_t parent, const char* name) {
  if (::linkat(fdOf(ino), "", fdOf(parent), name, AT_EMPTY_PATH) != 0)
    return (void)fuse_reply_err(req, errno);
  replyEntry(req, parent, name);
}

void opUnlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
  fuse_reply_err(req, ::unlinkat(fdOf(parent), name, 0) == 0 ? 0 : errno);
}

void opRmdir(fuse_req_t req, fuse_ino_t parent, const char* name) {
  fuse_reply_err(req, ::unlinkat(fdOf(parent), name, AT_REMOVEDIR) == 0 ? 0 : errno);
}

// No table entry changes, since Inodes are keyed by object and not by name.
void opRename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newparent,
              const char* newname, unsigned int flags) {
  const int rc = ::renameat2(fdOf(parent), name, fdOf(newparent), newname, flags);
  fuse_reply_err(req, rc == 0 ? 0 : errno);
}

// Must run before the reply, which sends fi->fh to the kernel; the Open then belongs to the handle
// until opRelease.
void replyOpen(int fd, int flags, fuse_file_info* fi) {
  Open* open = new Open;
  open->fd = fd;
  open->flags = flags;
  fi->fh = reinterpret_cast<std::uint64_t>(open);
  fi->direct_io = 1;  // every read and write reaches the backing file
}

void opOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  // Open for writing too where it can be, whatever the caller asked: a whole-file lock of a
  // writer's kind needs it, and the kernel keeps the caller to what it asked.
  const int flags = fi->flags & ~(O_NOFOLLOW | O_CREAT | O_EXCL);
  const std::string path = procPath(fdOf(ino));
  // An O_RDONLY open tries O_RDWR first and falls back to O_RDONLY, as on a read-only file system.
  // O_NOFOLLOW is dropped above because the /proc name is itself a link.
  int fd = ::open(path.c_str(), (flags & ~O_ACCMODE) | O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return (void)fuse_reply_err(req, errno);
  replyOpen(fd, fi->flags, fi);
  // After a failed reply the kernel holds no handle and sends no release, so the open is undone
  // here.
  if (fuse_reply_open(req, fi) != 0) {
    ::close(fd);
    delete &openOf(fi);
  }
}

void opCreate(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi) {
  // Drops the access mode so that each attempt below can add its own: read-write first, then the
  // caller's when access is denied.
  const int flags = ((fi->flags | O_CREAT) & ~(O_NOFOLLOW | O_ACCMODE)) | O_CLOEXEC;
  int fd = ::openat(fdOf(parent), name, flags | O_RDWR, mode);
  if (fd < 0 && errno == EACCES) fd = ::openat(fdOf(parent), name, flags | (fi->flags & O_ACCMODE), mode);
  if (fd < 0) return (void)fuse_reply_err(req, errno);
  giveToCaller(req, fdOf(parent), fd, name);
  fuse_entry_param e;
  const int err = lookupEntry(parent, name, e);
  if (err != 0) {
    ::close(fd);
    return (void)fuse_reply_err(req, err);
  }
  replyOpen(fd, fi->flags, fi);
  if (fuse_reply_create(req, &e, fi) != 0) {
    ::close(fd);
    delete &openOf(fi);
  }
}

void opRead(fuse_req_t req, fuse_ino_t, size_t size, off_t off, fuse_file_info* fi) {
  std::vector<char> buf(size);
  const ssize_t n = ::pread(openOf(fi).fd, buf.data(), size, off);
  if (n < 0) return (void)fuse_reply_err(req, errno);
  fuse_reply_buf(req, buf.data(), static_cast<size_t>(n));
}

void opWrite(fuse_req_t req, fuse_ino_t, const char* buf, size_t size, off_t off, fuse_file_info* fi) {
  const ssize_t n = ::pwrite(openOf(fi).fd, buf, size, off);
  if (n < 0) return (void)fuse_reply_err(req, errno);
  fuse_reply_write(req, static_cast<size_t>(n));
}

// Comes at each close of a descriptor, so possibly several times per open. Nothing is buffered
// here, and the backing descriptor must stay until opRelease.
void opFlush(fuse_req_t req, fuse_ino_t, fuse_file_info*) { fuse_reply_err(req, 0); }

void opRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  Open* open = &openOf(fi);
  ::close(open->fd);  // its locks go with it
  delete open;
  fuse_reply_err(req, 0);
}

void opFsync(fuse_req_t req, fuse_ino_t, int datasync, fuse_file_info* fi) {
  const int fd = openOf(fi).fd;
  fuse_reply_err(req, (datasync ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : errno);
}

void opOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  // The Inode's O_PATH descriptor cannot be read, so the folder is opened anew, which also gives
  // each handle its own position.
  const int fd = ::openat(fdOf(ino), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return (void)fuse_reply_err(req, errno);
  Dir* d = new Dir;
  d->dir = ::fdopendir(fd);
  if (d->dir == nullptr) {
    const int err = errno;
    ::close(fd);
    delete d;
    return (void)fuse_reply_err(req, err);
  }
  fi->fh = reinterpret_cast<std::uint64_t>(d);
  if (fuse_reply_open(req, fi) != 0) {
    ::closedir(d->dir);
    delete d;
  }
}

// Fills the reply with as many entries as fit. One that does not fit stays in d->entry and starts
// the next reply; an empty reply marks the folder's end.
void opReaddir(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
  Dir* d = reinterpret_cast<Dir*>(fi->fh);
  std::vector<char> buf(size);
  size_t used = 0;
  // The kernel may resume elsewhere, as after rewinddir; the held entry belongs to the old
  // position and is dropped.
  if (offset != d->offset) {
    ::seekdir(d->dir, offset);
    d->entry = nullptr;
    d->offset = offset;
  }
  for (;;) {
    if (d->entry == nullptr) {
      // readdir returns null both at the end and on error, and only errno tells them apart.
      errno = 0;
      d->entry = ::readdir(d->dir);
      if (d->entry == nullptr) {
        if (errno != 0 && used == 0) return (void)fuse_reply_err(req, errno);
        break;
      }
    }
    struct stat st{};
    st.st_ino = d->entry->d_ino;
    // d_type holds the mode's file type bits shifted down by 12: a folder's 4 becomes 0040000, a
    // regular file's 8 becomes 0100000.
    st.st_mode = static_cast<mode_t>(d->entry->d_type) << 12;
    const off_t next = d->entry->d_off;
    const size_t n = fuse_add_direntry(req, buf.data() + used, size - used, d->entry->d_name, &st, next);
    // fuse_add_direntry returns the size needed and adds nothing if that exceeds the room: with 20
    // bytes left and 32 needed, the entry is kept for later.
    if (n > size - used) break;
    used += n;
    d->entry = nullptr;
    d->offset = next;
  }
  fuse_reply_buf(req, buf.data(), used);
}

void opReleasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  Dir* d = reinterpret_cast<Dir*>(fi->fh);
  ::closedir(d->dir);
  delete d;
  fuse_reply_err(req, 0);
}

void opFsyncdir(fuse_req_t req, fuse_ino_t, int datasync, fuse_file_info* fi) {
  const int fd = ::dirfd(reinterpret_cast<Dir*>(fi->fh)->dir);
  fuse_reply_err(req, (datasync ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : errno);
}

void opStatfs(fuse_req_t req, fuse_ino_t ino) {
  struct statvfs st;
  if (::fstatvfs(fdOf(ino), &st) != 0) return (void)fuse_reply_err(req, errno);
  fuse_reply_statfs(req, &st);
}

// Attributes through the object's /proc name: an O_PATH descriptor takes none itself. A link's
// own are not reached so.
bool linkItself(fuse_ino_t ino) {
  struct stat st;
  return ::fstatat(fdOf(ino), "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// A size of 0 asks only for the length: a 5-byte value is answered with the number 5, while a size
// of 64 gets the 5 bytes. errno must still be that of the attribute call.
void replySized(fuse_req_t req, size_t size, ssize_t n, const std::vector<char>& buf) {
  if (n < 0) return (void)fuse_reply_err(req, errno);
  if (size == 0) return (void)fuse_reply_xattr(req, static_cast<size_t>(n));
  fuse_reply_buf(req, buf.data(), static_cast<size_t>(n));
}

void opGetxattr(fuse_req_t req, fuse_ino_t ino, const char* name, size_t size) {
  if (linkItself(ino)) return (void)fuse_reply_err(req, ENOTSUP);
  std::vector<char> buf(size);
  replySized(req, size, ::getxattr(procPath(fdOf(ino)).c_str(), name, buf.data(), size), buf);
}

void opListxattr(fuse_req_t req, fuse_ino_t ino, size_t size) {
  if (linkItself(ino)) return (void)fuse_reply_err(req, ENOTSUP);
  std::vector<char> buf(size);
  replySized(req, size, ::listxattr(procPath(fdOf(ino)).c_str(), buf.data(), size), buf);
}

void opSetxattr(fuse_req_t req, fuse_ino_t ino, const char* name, const char* value, size_t size, int flags) {
  if (linkItself(ino)) return (void)fuse_reply_err(req, ENOTSUP);
  const int rc = ::setxattr(procPath(fdOf(ino)).c_str(), name, value, size, flags);
  fuse_reply_err(req, rc == 0 ? 0 : errno);
}

void opRemovexattr(fuse_req_t req, fuse_ino_t ino, const char* name) {
  if (linkItself(ino)) return (void)fuse_reply_err(req, ENOTSUP);
  fuse_reply_err(req, ::removexattr(procPath(fdOf(ino)).c_str(), name) == 0 ? 0 : errno);
}

// Takes `lock` on the backing descriptor; one that waits tries every few milliseconds until it
// is taken or the caller is interrupted.
int setLock(fuse_req_t req, int fd, struct flock lock, bool sleep) {
  // Open-file-description locks demand a zero l_pid; otherwise fcntl fails with EINVAL.
  lock.l_pid = 0;
  for (;;) {
    // Does not block even for a request that waits, so that the loop can notice an interrupt
    // between tries.
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    if (errno == EINTR) continue;
    // A conflict shows as EAGAIN or EACCES, and only that is worth waiting for; other errors go
    // back at once.
    if (!sleep || (errno != EAGAIN && errno != EACCES)) return errno;
    if (fuse_req_interrupted(req)) return EINTR;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void opGetlk(fuse_req_t req, fuse_ino_t, fuse_file_info* fi, struct flock* lock) {
  // fcntl overwrites this copy: its type becomes F_UNLCK when the lock could be taken, otherwise
  // it describes a conflicting lock. Locks of the same open do not conflict.
  struct flock asked = *lock;
  asked.l_pid = 0;
  if (::fcntl(openOf(fi).fd, F_OFD_GETLK, &asked) != 0) return (void)fuse_reply_err(req, errno);
  fuse_reply_lock(req, &asked);
}

void opSetlk(fuse_req_t req, fuse_ino_t, fuse_file_info* fi, struct flock* lock, int sleep) {
  fuse_reply_err(req, setLock(req, openOf(fi).fd, *lock, sleep != 0));
}

void opFlock(fuse_req_t req, fuse_ino_t, fuse_file_info* fi, int op) {
  const Open& open = openOf(fi);
  // Tests the caller's flags, since the backing descriptor may be read-write even for an O_RDONLY
  // open.
  if (nfsLike && (op & LOCK_EX) && (open.flags & O_ACCMODE) == O_RDONLY)
    return (void)fuse_reply_err(req, EBADF);
  struct flock lock{};
  lock.l_type = (op & LOCK_EX) ? F_WRLCK : (op & LOCK_SH) ? F_RDLCK : F_UNLCK;
  lock.l_whence = SEEK_SET;
  // Without LOCK_NB the request waits. With it, a lock held elsewhere gives EAGAIN, which on Linux
  // is the same number as EWOULDBLOCK.
  int err = setLock(req, open.fd, lock, !(op & LOCK_NB));
  if (err == EACCES) err = EWOULDBLOCK;
  fuse_reply_err(req, err);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> rest;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--nfs") == 0)
      nfsLike = true;
    else
      rest.push_back(argv[i]);
  }
  if (rest.size() != 2) {
    std::fprintf(stderr, "usage: lockfs [--nfs] BACKING MOUNTPOINT\n");
    return 2;
  }
  ::umask(0);
  rootInode.fd = ::open(rest[0], O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootInode.fd < 0) {
    std::perror(rest[0]);
    return 1;
  }
  rootInode.lookups = 2;

  fuse_lowlevel_ops ops{};
  ops.init = opInit;
  ops.lookup = opLookup;
  ops.forget = opForget;
  ops.forget_multi = opForgetMulti;
  ops.getattr = opGetattr;
  ops.setattr = opSetattr;
  ops.readlink = opReadlink;
  ops.mkdir = opMkdir;
  ops.mknod = opMknod;
  ops.symlink = opSymlink;
  ops.link = opLink;
  ops.unlink = opUnlink;
  ops.rmdir = opRmdir;
  ops.rename = opRename;
  ops.open = opOpen;
  ops.create = opCreate;
  ops.read = opRead;
  ops.write = opWrite;
  ops.flush = opFlush;
  ops.release = opRelease;
  ops.fsync = opFsync;
  ops.opendir = opOpendir;
  ops.readdir = opReaddir;
  ops.releasedir = opReleasedir;
  ops.fsyncdir = opFsyncdir;
  ops.statfs = opStatfs;
  ops.getxattr = opGetxattr;
  ops.listxattr = opListxattr;
  ops.setxattr = opSetxattr;
  ops.removexattr = opRemovexattr;
  ops.getlk = opGetlk;
  ops.setlk = opSetlk;
  ops.flock = opFlock;

  // No operation here checks permissions itself: default_permissions has the kernel check callers
  // against the reported mode and owner, and allow_other admits users besides the mounting one.
  std::vector<char*> fuseArgv = {argv[0], const_cast<char*>("-o"),
                                 const_cast<char*>("default_permissions,allow_other,fsname=lockfs,subtype=lockfs")};
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(fuseArgv.size()), fuseArgv.data());
  fuse_session* se = fuse_session_new(&args, &ops, sizeof ops, nullptr);
  if (se == nullptr) return 1;
  // Stays 1 when the handlers or the mount fail; a nonzero result of the loop also ends as 1.
  int rc = 1;
  if (fuse_set_signal_handlers(se) == 0) {
    if (fuse_session_mount(se, rest[1]) == 0) {
      fuse_loop_config* config = fuse_loop_cfg_create();
      // A waiting lock keeps its thread inside setLock, so the unlock it waits for needs another
      // thread to serve it.
      fuse_loop_cfg_set_max_threads(config, 16);
      rc = fuse_session_loop_mt(se, config);
      fuse_loop_cfg_destroy(config);
      fuse_session_unmount(se);
    }
    fuse_remove_signal_handlers(se);
  }
  fuse_session_destroy(se);
  return rc != 0 ? 1 : 0;
}
