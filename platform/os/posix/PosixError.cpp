/*
 * Translates errno values into the Windows error numbers the layer reports and stores them as the
 * last error. Files and sockets have separate tables because one errno can need a different answer
 * in each: EAGAIN is a lock violation for a file but "would block" for a socket. The setters take
 * the errno as an argument, so a caller that does other work after the failing call must save it
 * first.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/os/OsError.h"
#include "platform/os/posix/PosixInternal.h"

namespace detail {

uint32_t MapErrno(int error) {
  switch (error) {
    case 0: return OS_ERROR_SUCCESS;
    case ENOENT: return OS_ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return OS_ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return OS_ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return OS_ERROR_ACCESS_DENIED;
    case EBADF: return OS_ERROR_INVALID_HANDLE;
    case ENOMEM: return OS_ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return OS_ERROR_NOT_SAME_DEVICE;
    case EAGAIN: return OS_ERROR_LOCK_VIOLATION;
    case EEXIST: return OS_ERROR_FILE_EXISTS;
    case EINVAL: return OS_ERROR_INVALID_PARAMETER;
    case EPIPE: return OS_ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return OS_ERROR_DISK_FULL;
    case ENOTEMPTY: return OS_ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return OS_ERROR_BUSY;
    case ENAMETOOLONG: return OS_ERROR_FILENAME_EXCED_RANGE;
    case EFBIG:
    case EOVERFLOW: return OS_ERROR_FILE_TOO_LARGE;
    case ENOTSUP: return OS_ERROR_NOT_SUPPORTED;
    case ETIMEDOUT: return OS_ERROR_TIMEOUT;
    case EIO: return OS_ERROR_IO_DEVICE;
    // An errno without a case still gives a nonzero error, so a failure can't pass for
    // OS_ERROR_SUCCESS.
    default: return OS_ERROR_INVALID_FUNCTION;
  }
}

uint32_t MapSocketErrno(int error) {
  switch (error) {
    case EINTR: return OS_WSAEINTR;
    case EBADF: return OS_WSAEBADF;
    case EACCES:
    case EPERM: return OS_WSAEACCES;
    case EFAULT: return OS_WSAEFAULT;
    case EINVAL: return OS_WSAEINVAL;
    case EMFILE:
    case ENFILE: return OS_WSAEMFILE;
    case EAGAIN: return OS_WSAEWOULDBLOCK;
    case EINPROGRESS:
    case EALREADY: return OS_WSAEINPROGRESS;
    case ENOTSOCK: return OS_WSAENOTSOCK;
    case EMSGSIZE: return OS_WSAEMSGSIZE;
    case EAFNOSUPPORT: return OS_WSAEAFNOSUPPORT;
    case EADDRINUSE: return OS_WSAEADDRINUSE;
    case EADDRNOTAVAIL: return OS_WSAEADDRNOTAVAIL;
    case ENETDOWN: return OS_WSAENETDOWN;
    case ENETUNREACH: return OS_WSAENETUNREACH;
    case ECONNABORTED: return OS_WSAECONNABORTED;
    case ECONNRESET: return OS_WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return OS_WSAENOBUFS;
    case EISCONN: return OS_WSAEISCONN;
    case ENOTCONN: return OS_WSAENOTCONN;
    case EPIPE:
    case ESHUTDOWN: return OS_WSAESHUTDOWN;
    case ETIMEDOUT: return OS_WSAETIMEDOUT;
    case ECONNREFUSED: return OS_WSAECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN: return OS_WSAEHOSTUNREACH;
    default: return OS_WSAENETDOWN;
  }
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // The root keeps its slash: for "/a" the substr below would give an empty name.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SetErrnoError(int error, const std::string& path) {
  // ENOENT alone doesn't tell whether the file or its folder is missing, so the parent is checked.
  // For "/data/x/t.db" the error is 3 when "/data/x" is missing or not a directory, and 2 when the
  // folder is there. An empty path skips the check and gives 2. The status query may change errno,
  // but the error mapped at the end is the argument.
  if (error == ENOENT && !path.empty()) {
    struct stat st;
    std::string parent = ParentOf(path);
    if (detail::StatPath(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      OsSetLastError(OS_ERROR_PATH_NOT_FOUND);
      return;
    }
  }
  OsSetLastError(MapErrno(error));
}

void SetSocketErrnoError(int error) { OsSetLastError(MapSocketErrno(error)); }

}  // namespace detail
