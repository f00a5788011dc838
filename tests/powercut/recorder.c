/* Records what a process asks of the file system under one folder, for
 * rebuild.py to work out what a power cut could leave there.
 *
 * Loaded with LD_PRELOAD; LOTBOOK_POWERCUT_ROOT names the folder (an absolute
 * path without links) and LOTBOOK_POWERCUT_LOG the log file (outside it).
 * Every call below that succeeds on a file or name under the folder is
 * appended to the log as one record, in the order the calls returned: a
 * global lock is held across the call and its record, so that two threads'
 * calls are never logged in another order than the one they ran in. Paths
 * are relative to the folder and hex-encoded (names may hold any byte):
 *
 *   H <dev>                       the folder's file system
 *   O <fd> <f|d> <created> <truncated> <path>   an open (f file, d folder)
 *   C <fd>                        a tracked descriptor closed
 *   P <old> <new>                 dup, dup2, dup3 of a tracked descriptor
 *   W <fd> <offset> <length>\n<bytes>   a write, its bytes as written
 *   T <fd> <length>               ftruncate
 *   S <fd>                        fsync or fdatasync (of a file or folder)
 *   Y <fd>                        sync_file_range: flushes nothing durably
 *   F <dev>                       syncfs of that file system; F * for sync
 *   R <flags> <old> <new>         rename, renameat, renameat2
 *   L <old> <new>                 link, linkat
 *   U <path>                      unlink, unlinkat, rmdir
 *   D <path>                      mkdir, mkdirat
 *   M <text>                      a marker the program under test set
 *   X <text>                      a call the rebuilder cannot model
 *
 * A call that writes under the folder by a way not listed (a shared
 * writable mapping, copy_file_range, an unnamed temporary file, a rename
 * across the folder's edge) is logged as X: the rebuilder then refuses the
 * log rather than rebuild states that miss it. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* The size of g_tracked, so descriptors 0 to 65535 can be followed. Opened and Duplicated log an X
   record for a higher number instead of writing past the array. */
#define MAX_TRACKED 65536
/* Room for a folder path and a path looked up from it, joined. Buffers for a hex-encoded path are
   twice this plus one, since each byte becomes two digits and the string needs its terminator. */
#define PATH_BYTES (2 * PATH_MAX)

/* Init has no caller of its own: the first wrapper that runs triggers it through this, on whatever
   thread that happens to be. */
static pthread_once_t g_once = PTHREAD_ONCE_INIT;
/* Guards the log and g_tracked. It is recursive, so a thread that already holds it can lock it
   again without deadlocking on itself. */
static pthread_mutex_t g_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
/* Set per thread between Enter and Leave. It makes Active false, so an intercepted call made from
   within a recorded one goes straight to the real function and is not logged twice. */
static __thread int g_inside;
static char g_root[PATH_MAX];
static size_t g_rootLength;
/* Stays -1 when the environment is missing or unusable, or the log cannot be opened. Active is
   then 0 and the wrappers only forward their calls. */
static int g_log = -1;
/* 0 untracked, 'f' a file, 'd' a folder under the root. */
static volatile unsigned char g_tracked[MAX_TRACKED];

/* Declares the function type and the static pointer for one real function. The pointer is null
   until Init binds it, so a new wrapper needs both a REAL line here and a BIND line in Init. */
#define REAL(name, ret, ...)                                                                       \
    typedef ret (*name##_fn)(__VA_ARGS__);                                                         \
    static name##_fn real_##name;

REAL(open, int, const char*, int, ...)
REAL(open64, int, const char*, int, ...)
REAL(openat, int, int, const char*, int, ...)
REAL(openat64, int, int, const char*, int, ...)
REAL(creat, int, const char*, mode_t)
REAL(creat64, int, const char*, mode_t)
REAL(close, int, int)
REAL(dup, int, int)
REAL(dup2, int, int, int)
REAL(dup3, int, int, int, int)
REAL(write, ssize_t, int, const void*, size_t)
REAL(pwrite, ssize_t, int, const void*, size_t, off_t)
REAL(pwrite64, ssize_t, int, const void*, size_t, off64_t)
REAL(writev, ssize_t, int, const struct iovec*, int)
REAL(pwritev, ssize_t, int, const struct iovec*, int, off_t)
REAL(pwritev64, ssize_t, int, const struct iovec*, int, off64_t)
REAL(pwritev2, ssize_t, int, const struct iovec*, int, off_t, int)
REAL(pwritev64v2, ssize_t, int, const struct iovec*, int, off64_t, int)
REAL(ftruncate, int, int, off_t)
REAL(ftruncate64, int, int, off64_t)
REAL(truncate, int, const char*, off_t)
REAL(truncate64, int, const char*, off64_t)
REAL(fsync, int, int)
REAL(fdatasync, int, int)
REAL(syncfs, int, int)
REAL(sync, void, void)
REAL(sync_file_range, int, int, off64_t, off64_t, unsigned int)
REAL(rename, int, const char*, const char*)
REAL(renameat, int, int, const char*, int, const char*)
REAL(renameat2, int, int, const char*, int, const char*, unsigned int)
REAL(link, int, const char*, const char*)
REAL(linkat, int, int, const char*, int, const char*, int)
REAL(unlink, int, const char*)
REAL(unlinkat, int, int, const char*, int)
REAL(rmdir, int, const char*)
REAL(mkdir, int, const char*, mode_t)
REAL(mkdirat, int, int, const char*, mode_t)
REAL(fallocate, int, int, int, off_t, off_t)
REAL(fallocate64, int, int, int, off64_t, off64_t)
REAL(posix_fallocate, int, int, off_t, off_t)
REAL(posix_fallocate64, int, int, off64_t, off64_t)
REAL(copy_file_range, ssize_t, int, off64_t*, int, off64_t*, size_t, unsigned int)
REAL(sendfile, ssize_t, int, int, off_t*, size_t)
REAL(sendfile64, ssize_t, int, int, off64_t*, size_t)
REAL(mmap, void*, void*, size_t, int, int, int, off_t)
REAL(mmap64, void*, void*, size_t, int, int, int, off64_t)

static void* Next(const char* name) {
    /* RTLD_NEXT searches the libraries after this one, so it finds the C library's function. An
       ordinary lookup could return the wrapper of the same name, which would then call itself
       without end. */
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        /* Not every C library has every variant: a missing one is never called. */
        return NULL;
    }
    return f;
}

/* Binds the real functions before it looks at the environment, because the wrappers forward
   through these pointers even when recording is off. It must not call a wrapper that waits on
   g_once, as that is still in progress here. */
static void Init(void) {
#define BIND(name) real_##name = (name##_fn)Next(#name)
    BIND(open);
    BIND(open64);
    BIND(openat);
    BIND(openat64);
    BIND(creat);
    BIND(creat64);
    BIND(close);
    BIND(dup);
    BIND(dup2);
    BIND(dup3);
    BIND(write);
    BIND(pwrite);
    BIND(pwrite64);
    BIND(writev);
    BIND(pwritev);
    BIND(pwritev64);
    BIND(pwritev2);
    BIND(pwritev64v2);
    BIND(ftruncate);
    BIND(ftruncate64);
    BIND(truncate);
    BIND(truncate64);
    BIND(fsync);
    BIND(fdatasync);
    BIND(syncfs);
    BIND(sync);
    BIND(sync_file_range);
    BIND(rename);
    BIND(renameat);
    BIND(renameat2);
    BIND(link);
    BIND(linkat);
    BIND(unlink);
    BIND(unlinkat);
    BIND(rmdir);
    BIND(mkdir);
    BIND(mkdirat);
    BIND(fallocate);
    BIND(fallocate64);
    BIND(posix_fallocate);
    BIND(posix_fallocate64);
    BIND(copy_file_range);
    BIND(sendfile);
    BIND(sendfile64);
    BIND(mmap);
    BIND(mmap64);
#undef BIND
    const char* root = getenv("LOTBOOK_POWERCUT_ROOT");
    const char* log = getenv("LOTBOOK_POWERCUT_LOG");
    /* Returning here leaves g_log at -1, which turns recording off for the process. The length
       test keeps strcpy within g_root, terminator included. */
    if (!root || !log || root[0] != '/' || strlen(root) >= sizeof g_root) return;
    strcpy(g_root, root);
    g_rootLength = strlen(g_root);
    /* Normalize yields paths without a trailing slash, and UnderRoot expects the root to end right
       before a slash or the end of the string. "/tmp/book//" therefore becomes "/tmp/book". */
    while (g_rootLength > 1 && g_root[g_rootLength - 1] == '/')
        g_root[--g_rootLength] = 0;
    /* Uses real_open because the open wrapper would enter pthread_once again from inside Init.
       O_APPEND puts each write at the end of the log even if another process has it open too, and
       an existing log is added to, not emptied. O_CLOEXEC keeps the descriptor out of programs
       started with exec. */
    g_log = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (g_log < 0) return;
    struct stat st;
    char line[64];
    /* The device number is printed in the same form as in the F records of syncfs, so the two can
       be compared. If stat fails there is no H record, but recording still goes on. */
    if (stat(g_root, &st) == 0) {
        const int n = snprintf(line, sizeof line, "H %llu\n", (unsigned long long)st.st_dev);
        real_write(g_log, line, (size_t)n);
    }
}

/* Whether this call should be recorded. It also runs Init if needed, so a wrapper that calls it
   first may use its real_ pointer afterwards, whichever answer it gets. */
static int Active(void) {
    pthread_once(&g_once, Init);
    return g_log >= 0 && !g_inside;
}

/* Starts a recorded section; each Enter needs a Leave on the same thread. Wrappers test Active
   before this, since it answers 0 from here on. */
static void Enter(void) {
    pthread_mutex_lock(&g_lock);
    g_inside = 1;
}

/* Clears the flag while the lock is still held. Wrappers that log after the real call put errno
   back after this, because writing the record may have changed it. */
static void Leave(void) {
    g_inside = 0;
    pthread_mutex_unlock(&g_lock);
}

/* Writes through real_write, so the log's own output is not recorded. A short write continues from
   where it stopped and EINTR is retried; any other error, or a result of 0, ends the attempt. */
static void Emit(const void* data, size_t n) {
    const char* p = data;
    while (n > 0) {
        const ssize_t w = real_write(g_log, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= (size_t)w;
    }
}

/* Formats one record and writes it in one Emit. With a PATH_MAX of 4096 the buffer holds 24576
   bytes, while two relative paths of 4095 bytes take 16380 hex digits. */
static void Line(const char* format, ...) {
    char line[PATH_BYTES * 3];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    /* vsnprintf returns the length the full text would have had, which can exceed the buffer. The
       cap keeps Emit from reading past what was really stored. */
    if (n > 0) Emit(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

/* Writes two digits per byte, so "a b" becomes "612062" and a path can hold no space or newline
   that would split a record. `out` needs twice the text's length plus one. The casts matter: a
   byte of 0x80 or more in a signed char would otherwise give a negative index. */
static void Hex(const char* text, char* out) {
    static const char digits[] = "0123456789abcdef";
    for (; *text; ++text) {
        *out++ = digits[(unsigned char)*text >> 4];
        *out++ = digits[(unsigned char)*text & 15];
    }
    *out = 0;
}

/* Lexically joins `base` and `path` and takes out "." and "..". */
static void Normalize(const char* base, const char* path, char* out) {
    char joined[PATH_BYTES];
    /* An absolute path ignores the base, as the kernel does with dirfd. */
    if (path[0] == '/')
        snprintf(joined, sizeof joined, "%s", path);
    else
        snprintf(joined, sizeof joined, "%s/%s", base, path);
    size_t length = 0;
    out[0] = 0;
    char* save = NULL;
    /* strtok_r skips empty parts, so doubled and trailing slashes vanish. With base "/r/a" and
       path "../b//c/." the result is "/r/b/c". Only the text is used: symbolic links are not
       followed. */
    for (char* part = strtok_r(joined, "/", &save); part; part = strtok_r(NULL, "/", &save)) {
        if (strcmp(part, ".") == 0) continue;
        if (strcmp(part, "..") == 0) {
            /* Drops the last part and then its slash: "/r/a" of length 4 shrinks to 3 at the
               slash's right side, then to 2, leaving "/r". At the top the length is already 0 and
               stays there, so "/.." remains "/". */
            while (length > 0 && out[length - 1] != '/')
                --length;
            if (length > 0) --length;
            out[length] = 0;
            continue;
        }
        out[length++] = '/';
        const size_t n = strlen(part);
        memcpy(out + length, part, n);
        length += n;
        out[length] = 0;
    }
    if (length == 0) strcpy(out, "/");
}

/* The hex-encoded path of `path` (looked up from folder `dirfd`) relative
 * to the root; 0 when it lies outside it. */
static int UnderRoot(int dirfd, const char* path, char* hexOut) {
    /* Callers treat 0 as "not ours" and pass the call on unchanged, so a null path or a bad dirfd
       is reported to the program by the real function. */
    if (!path) return 0;
    char base[PATH_BYTES];
    base[0] = 0;
    if (path[0] != '/') {
        if (dirfd == AT_FDCWD) {
            if (!getcwd(base, sizeof base)) return 0;
        } else {
            /* The kernel's link for a descriptor gives the folder's present path, so dirfd need
               not be tracked and a folder renamed since its opening is still found under its new
               name. readlink adds no terminator, hence the spare byte and the explicit 0. */
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            const ssize_t n = readlink(link, base, sizeof base - 1);
            if (n <= 0) return 0;
            base[n] = 0;
        }
    }
    char full[PATH_BYTES];
    Normalize(base, path, full);
    if (strncmp(full, g_root, g_rootLength) != 0) return 0;
    const char* rest = full + g_rootLength;
    /* A matching prefix is not enough; the next character decides. For root "/t/book", "/t/book"
       gives ".", "/t/book/x" gives "x", and "/t/books" is outside. */
    if (*rest == 0)
        rest = ".";
    else if (*rest == '/')
        ++rest;
    else
        return 0;
    Hex(rest, hexOut);
    return 1;
}

/* Checks the range before indexing, so a failed descriptor or the -1 of an anonymous mapping is
   simply untracked. */
static int Tracked(int fd) {
    return fd >= 0 && fd < MAX_TRACKED && g_tracked[fd];
}

/* Records an open that returned `fd`; `existed`: the name was there before. */
static void Opened(int fd, const char* hex, int flags, int existed) {
    /* A failed open changes no tracking and leaves no O record. */
    if (fd < 0) return;
    if (fd >= MAX_TRACKED) {
        Line("X descriptor %d past the recorder's table\n", fd);
        return;
    }
    struct stat st;
    /* Asks the descriptor itself, because a folder can be opened without O_DIRECTORY and the flags
       alone would not tell. */
    const int isDir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    g_tracked[fd] = isDir ? 'd' : 'f';
    /* "Truncated" is set only for a file that was there before. Opening "a" with O_CREAT and
       O_TRUNC as descriptor 5 logs "O 5 f 0 1 61" if it existed and "O 5 f 1 0 61" if it was new. */
    Line("O %d %c %d %d %s\n", fd, isDir ? 'd' : 'f', !existed,
         (flags & O_TRUNC) && existed && !isDir, hex);
}

/* AT_SYMLINK_NOFOLLOW makes a symbolic link count as an existing name even when its target is
   missing. */
static int Exists(int dirfd, const char* path) {
    struct stat st;
    return fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

/* The common path of the open and creat wrappers. `call` is the adapter that reaches the right
   real function, so all variants share one order: look for the name, open, record, restore errno. */
static int OpenAt(int dirfd, const char* path, int flags, mode_t mode,
                  int (*call)(int, const char*, int, mode_t)) {
    char hex[PATH_BYTES * 2 + 1];
    if (!Active() || !UnderRoot(dirfd, path, hex)) return call(dirfd, path, flags, mode);
    Enter();
    /* O_TMPFILE contains the O_DIRECTORY bit on Linux, so the whole mask has to match; testing for
       any bit would also catch an ordinary folder open. */
    if ((flags & O_TMPFILE) == O_TMPFILE) Line("X unnamed temporary file %s\n", hex);
    /* Must come before the open, which may create the name. The lock keeps other recorded calls of
       this process from coming in between. */
    const int existed = Exists(dirfd, path);
    const int fd = call(dirfd, path, flags, mode);
    /* Opened makes calls of its own that can overwrite errno, and the program must see the value
       the open left. */
    const int saved = errno;
    Opened(fd, hex, flags, existed);
    Leave();
    errno = saved;
    return fd;
}

static int CallOpenat(int dirfd, const char* path, int flags, mode_t mode) {
    return real_openat(dirfd, path, flags, mode);
}

static int CallOpenat64(int dirfd, const char* path, int flags, mode_t mode) {
    /* Next leaves the pointer null where the C library lacks this variant, so the plain function
       serves instead. */
    return real_openat64 ? real_openat64(dirfd, path, flags, mode)
                         : real_openat(dirfd, path, flags, mode);
}

static int CallOpen(int dirfd, const char* path, int flags, mode_t mode) {
    (void)dirfd;
    return real_open(path, flags, mode);
}

static int CallOpen64(int dirfd, const char* path, int flags, mode_t mode) {
    (void)dirfd;
    return real_open64 ? real_open64(path, flags, mode) : real_open(path, flags, mode);
}

/* The caller passes a mode only with O_CREAT or O_TMPFILE. Reading a variadic argument that was
   not passed is undefined, so the other cases give 0. */
static mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    pthread_once(&g_once, Init);
    return OpenAt(AT_FDCWD, path, flags, mode, CallOpen);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    pthread_once(&g_once, Init);
    return OpenAt(AT_FDCWD, path, flags, mode, CallOpen64);
}

/* glibc's fortified headers can turn an open without a mode into a call to this entry point.
   Intercepting open alone would miss such calls; the same holds for the other names ending in _2. */
int __open_2(const char* path, int flags) {
    pthread_once(&g_once, Init);
    return OpenAt(AT_FDCWD, path, flags, 0, CallOpen);
}

int __open64_2(const char* path, int flags) {
    pthread_once(&g_once, Init);
    return OpenAt(AT_FDCWD, path, flags, 0, CallOpen64);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    pthread_once(&g_once, Init);
    return OpenAt(dirfd, path, flags, mode, CallOpenat);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    pthread_once(&g_once, Init);
    return OpenAt(dirfd, path, flags, mode, CallOpenat64);
}

int __openat_2(int dirfd, const char* path, int flags) {
    pthread_once(&g_once, Init);
    return OpenAt(dirfd, path, flags, 0, CallOpenat);
}

int __openat64_2(int dirfd, const char* path, int flags) {
    pthread_once(&g_once, Init);
    return OpenAt(dirfd, path, flags, 0, CallOpenat64);
}

int creat(const char* path, mode_t mode) {
    pthread_once(&g_once, Init);
    /* These flags are what creat is defined to mean, so it is recorded as the equivalent open. */
    return OpenAt(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, CallOpen);
}

int creat64(const char* path, mode_t mode) {
    pthread_once(&g_once, Init);
    return OpenAt(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, CallOpen64);
}

int close(int fd) {
    if (!Active() || !Tracked(fd)) return real_close(fd);
    Enter();
    /* The number is free as soon as this returns. Holding the lock until the C record is written
       keeps another thread's recorded open from reusing the number and logging its O first. */
    const int r = real_close(fd);
    const int saved = errno;
    /* Linux frees the descriptor even when close reports an error. */
    g_tracked[fd] = 0;
    Line("C %d\n", fd);
    Leave();
    errno = saved;
    return r;
}

/* Copies the file or folder mark to the new number and hands `fd` back, so it can wrap the real
   call directly. `old` must already be known to be tracked, as it is used as an index; a failed
   duplicate logs nothing. */
static int Duplicated(int old, int fd) {
    if (fd >= 0) {
        if (fd >= MAX_TRACKED) {
            Line("X descriptor %d past the recorder's table\n", fd);
        } else {
            g_tracked[fd] = g_tracked[old];
            Line("P %d %d\n", old, fd);
        }
    }
    return fd;
}

int dup(int old) {
    if (!Active() || !Tracked(old)) return real_dup(old);
    Enter();
    const int fd = Duplicated(old, real_dup(old));
    Leave();
    return fd;
}

/* A descriptor that dup2 or dup3 closes first. */
static void Replaced(int fd) {
    if (Tracked(fd)) {
        g_tracked[fd] = 0;
        Line("C %d\n", fd);
    }
}

int dup2(int old, int target) {
    /* Either side is reason enough to record: an untracked `old` placed over a tracked `target`
       still closes a tracked file. */
    if (!Active() || (!Tracked(old) && !Tracked(target))) return real_dup2(old, target);
    Enter();
    const int fd = real_dup2(old, target);
    const int saved = errno;
    /* dup2 onto the same number does nothing, so a C record would forget a descriptor that is
       still open. Otherwise Replaced goes first, since it clears the mark that Duplicated then
       sets: dup2(5, 7) with both tracked logs "C 7", then "P 5 7". */
    if (fd >= 0 && old != target) {
        Replaced(target);
        if (Tracked(old)) Duplicated(old, fd);
    }
    Leave();
    errno = saved;
    return fd;
}

int dup3(int old, int target, int flags) {
    if (!Active() || (!Tracked(old) && !Tracked(target))) return real_dup3(old, target, flags);
    Enter();
    const int fd = real_dup3(old, target, flags);
    const int saved = errno;
    /* No test for equal numbers is needed here, because dup3 fails with EINVAL in that case. */
    if (fd >= 0) {
        Replaced(target);
        if (Tracked(old)) Duplicated(old, fd);
    }
    Leave();
    errno = saved;
    return fd;
}

/* The data goes out raw and may hold newlines, so a reader must count `n` bytes instead of looking
   for the line's end. The caller holds the lock, which keeps the three pieces together. */
static void Written(int fd, long long offset, const void* data, size_t n) {
    Line("W %d %lld %zu\n", fd, offset, n);
    Emit(data, n);
    Emit("\n", 1);
}

/* The first `n` bytes of `iov` as one piece. */
static void WrittenVector(int fd, long long offset, const struct iovec* iov, int count, size_t n) {
    Line("W %d %lld %zu\n", fd, offset, n);
    for (int i = 0; i < count && n > 0; ++i) {
        /* `n` is what the kernel accepted, which may be less than the pieces hold. With pieces of
           4 and 10 bytes and n = 6, this emits 4 bytes and then 2. */
        const size_t part = iov[i].iov_len < n ? iov[i].iov_len : n;
        Emit(iov[i].iov_base, part);
        n -= part;
    }
    Emit("\n", 1);
}

ssize_t write(int fd, const void* data, size_t n) {
    if (!Active() || !Tracked(fd)) return real_write(fd, data, n);
    Enter();
    const ssize_t r = real_write(fd, data, n);
    const int saved = errno;
    /* The write has moved the position to its end, so the start is the position less the count: at
       100 after 30 bytes, it began at 70. Only the `r` bytes accepted are logged, and a failed or
       empty write leaves no record. */
    if (r > 0) Written(fd, (long long)lseek(fd, 0, SEEK_CUR) - r, data, (size_t)r);
    Leave();
    errno = saved;
    return r;
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t offset) {
    if (!Active() || !Tracked(fd)) return real_pwrite(fd, data, n, offset);
    Enter();
    const ssize_t r = real_pwrite(fd, data, n, offset);
    const int saved = errno;
    if (r > 0) Written(fd, (long long)offset, data, (size_t)r);
    Leave();
    errno = saved;
    return r;
}

ssize_t pwrite64(int fd, const void* data, size_t n, off64_t offset) {
    if (!Active() || !Tracked(fd)) return real_pwrite64(fd, data, n, offset);
    Enter();
    const ssize_t r = real_pwrite64(fd, data, n, offset);
    const int saved = errno;
    if (r > 0) Written(fd, (long long)offset, data, (size_t)r);
    Leave();
    errno = saved;
    return r;
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
    if (!Active() || !Tracked(fd)) return real_writev(fd, iov, count);
    Enter();
    const ssize_t r = real_writev(fd, iov, count);
    const int saved = errno;
    /* The position has moved here too, so the start is worked out as in write. */
    if (r > 0) WrittenVector(fd, (long long)lseek(fd, 0, SEEK_CUR) - r, iov, count, (size_t)r);
    Leave();
    errno = saved;
    return r;
}

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset) {
    if (!Active() || !Tracked(fd)) return real_pwritev(fd, iov, count, offset);
    Enter();
    const ssize_t r = real_pwritev(fd, iov, count, offset);
    const int saved = errno;
    if (r > 0) WrittenVector(fd, (long long)offset, iov, count, (size_t)r);
    Leave();
    errno = saved;
    return r;
}

ssize_t pwritev64(int fd, const struct iovec* iov, int count, off64_t offset) {
    if (!Active() || !Tracked(fd)) return real_pwritev64(fd, iov, count, offset);
    Enter();
    const ssize_t r = real_pwritev64(fd, iov, count, offset);
    const int saved = errno;
    if (r > 0) WrittenVector(fd, (long long)offset, iov, count, (size_t)r);
    Leave();
    errno = saved;
    return r;
}

ssize_t pwritev2(int fd, const struct iovec* iov, int count, off_t offset, int flags) {
    if (!Active() || !Tracked(fd)) return real_pwritev2(fd, iov, count, offset, flags);
    Enter();
    /* The flags can change where the data lands or how durable it is, and a W record has no field
       for them. The X is written before the call, so errno needs no saving: the real call is the
       last to set it. */
    Line("X pwritev2 on %d\n", fd);
    const ssize_t r = real_pwritev2(fd, iov, count, offset, flags);
    Leave();
    return r;
}

ssize_t pwritev64v2(int fd, const struct iovec* iov, int count, off64_t offset, int flags) {
    if (!Active() || !Tracked(fd)) return real_pwritev64v2(fd, iov, count, offset, flags);
    Enter();
    Line("X pwritev64v2 on %d\n", fd);
    const ssize_t r = real_pwritev64v2(fd, iov, count, offset, flags);
    Leave();
    return r;
}

int ftruncate(int fd, off_t length) {
    if (!Active() || !Tracked(fd)) return real_ftruncate(fd, length);
    Enter();
    const int r = real_ftruncate(fd, length);
    const int saved = errno;
    /* Shrinking and growing give the same record; only the new length is kept. */
    if (r == 0) Line("T %d %lld\n", fd, (long long)length);
    Leave();
    errno = saved;
    return r;
}

int ftruncate64(int fd, off64_t length) {
    if (!Active() || !Tracked(fd)) return real_ftruncate64(fd, length);
    Enter();
    const int r = real_ftruncate64(fd, length);
    const int saved = errno;
    if (r == 0) Line("T %d %lld\n", fd, (long long)length);
    Leave();
    errno = saved;
    return r;
}

int truncate(const char* path, off_t length) {
    char hex[PATH_BYTES * 2 + 1];
    if (!Active() || !UnderRoot(AT_FDCWD, path, hex)) return real_truncate(path, length);
    Enter();
    /* A T record names a descriptor and there is none here, so the call is logged as X. This
       happens before the call, whether or not it then succeeds. */
    Line("X truncate by name %s\n", hex);
    const int r = real_truncate(path, length);
    Leave();
    return r;
}

int truncate64(const char* path, off64_t length) {
    char hex[PATH_BYTES * 2 + 1];
    if (!Active() || !UnderRoot(AT_FDCWD, path, hex)) return real_truncate64(path, length);
    Enter();
    Line("X truncate by name %s\n", hex);
    const int r = real_truncate64(path, length);
    Leave();
    return r;
}

/* Only a successful sync is recorded, since a failed one gives no promise that the data is on the
   disk. */
static int Synced(int fd, int (*call)(int)) {
    if (!Active() || !Tracked(fd)) return call(fd);
    Enter();
    const int r = call(fd);
    const int saved = errno;
    if (r == 0) Line("S %d\n", fd);
    Leave();
    errno = saved;
    return r;
}

int fsync(int fd) {
    /* Needed before the next line: real_fsync is read as an argument before Synced reaches Active,
       and would be null if this were the first intercepted call. */
    pthread_once(&g_once, Init);
    return Synced(fd, real_fsync);
}

int fdatasync(int fd) {
    pthread_once(&g_once, Init);
    return Synced(fd, real_fdatasync);
}

int syncfs(int fd) {
    /* The descriptor need not be tracked. Any file on the same file system flushes the folder's
       data as well, so the device number is recorded in place of the descriptor. */
    if (!Active()) return real_syncfs(fd);
    Enter();
    const int r = real_syncfs(fd);
    const int saved = errno;
    struct stat st;
    if (r == 0 && fstat(fd, &st) == 0) Line("F %llu\n", (unsigned long long)st.st_dev);
    Leave();
    errno = saved;
    return r;
}

void sync(void) {
    if (!Active()) {
        real_sync();
        return;
    }
    Enter();
    real_sync();
    /* sync returns nothing to test, so the record follows every recorded call. */
    Line("F *\n");
    Leave();
}

int sync_file_range(int fd, off64_t offset, off64_t n, unsigned int flags) {
    if (!Active() || !Tracked(fd)) return real_sync_file_range(fd, offset, n, flags);
    Enter();
    const int r = real_sync_file_range(fd, offset, n, flags);
    const int saved = errno;
    if (r == 0) Line("Y %d\n", fd);
    Leave();
    errno = saved;
    return r;
}

/* A change of names between two paths; `kind` R (with flags) or L. */
static int TwoNames(char kind, unsigned flags, int fromDir, const char* from, int toDir,
                    const char* to, int (*call)(void*), void* context) {
    char hexFrom[PATH_BYTES * 2 + 1], hexTo[PATH_BYTES * 2 + 1];
    if (!Active()) return call(context);
    /* Both paths are worked out before the call. A rename can move the very folder that dirfd or
       the working directory refers to, and looking afterwards would give other names. */
    const int inFrom = UnderRoot(fromDir, from, hexFrom);
    const int inTo = UnderRoot(toDir, to, hexTo);
    if (!inFrom && !inTo) return call(context);
    Enter();
    const int r = call(context);
    const int saved = errno;
    if (r == 0) {
        /* R and L records need two names relative to the root. With only one inside, the change is
           logged as X and "-" stands for the outer name. */
        if (!inFrom || !inTo)
            Line("X %c across the folder's edge %s %s\n", kind, inFrom ? hexFrom : "-",
                 inTo ? hexTo : "-");
        else if (kind == 'R')
            Line("R %u %s %s\n", flags, hexFrom, hexTo);
        else
            Line("L %s %s\n", hexFrom, hexTo);
    }
    Leave();
    errno = saved;
    return r;
}

/* Carries the arguments of any rename or link variant through the void pointer, so TwoNames needs
   one callback type. It lives on the wrapper's stack, which is enough because the callback runs
   before the wrapper returns. */
struct TwoArgs {
    int fromDir, toDir, flags;
    const char *from, *to;
};

static int CallRename(void* c) {
    const struct TwoArgs* a = c;
    return real_rename(a->from, a->to);
}
static int CallRenameat(void* c) {
    const struct TwoArgs* a = c;
    return real_renameat(a->fromDir, a->from, a->toDir, a->to);
}
static int CallRenameat2(void* c) {
    const struct TwoArgs* a = c;
    return real_renameat2(a->fromDir, a->from, a->toDir, a->to, (unsigned)a->flags);
}
static int CallLink(void* c) {
    const struct TwoArgs* a = c;
    return real_link(a->from, a->to);
}
static int CallLinkat(void* c) {
    const struct TwoArgs* a = c;
    return real_linkat(a->fromDir, a->from, a->toDir, a->to, a->flags);
}

int rename(const char* from, const char* to) {
    struct TwoArgs a = {AT_FDCWD, AT_FDCWD, 0, from, to};
    return TwoNames('R', 0, AT_FDCWD, from, AT_FDCWD, to, CallRename, &a);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    struct TwoArgs a = {fromDir, toDir, 0, from, to};
    return TwoNames('R', 0, fromDir, from, toDir, to, CallRenameat, &a);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    struct TwoArgs a = {fromDir, toDir, (int)flags, from, to};
    /* The flags go into the record because they change the outcome: RENAME_EXCHANGE swaps the two
       names instead of replacing one. */
    return TwoNames('R', flags, fromDir, from, toDir, to, CallRenameat2, &a);
}

int link(const char* from, const char* to) {
    struct TwoArgs a = {AT_FDCWD, AT_FDCWD, 0, from, to};
    return TwoNames('L', 0, AT_FDCWD, from, AT_FDCWD, to, CallLink, &a);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    struct TwoArgs a = {fromDir, toDir, flags, from, to};
    /* With AT_EMPTY_PATH the source can be the descriptor `fromDir` itself, which leaves no old
       name for an L record. A target under the root is therefore logged as X. */
    if (flags & AT_EMPTY_PATH) {
        char hex[PATH_BYTES * 2 + 1];
        if (Active() && UnderRoot(toDir, to, hex)) {
            Enter();
            Line("X link of a descriptor to %s\n", hex);
            Leave();
        }
        return real_linkat(fromDir, from, toDir, to, flags);
    }
    return TwoNames('L', 0, fromDir, from, toDir, to, CallLinkat, &a);
}

/* A name that goes or comes: `kind` U or D. */
static int OneName(char kind, int dirfd, const char* path, int (*call)(void*), void* context) {
    char hex[PATH_BYTES * 2 + 1];
    if (!Active() || !UnderRoot(dirfd, path, hex)) return call(context);
    Enter();
    const int r = call(context);
    const int saved = errno;
    /* Only a change that took place is logged; a successful mkdir of "sub" in the root gives "D
       737562". */
    if (r == 0) Line("%c %s\n", kind, hex);
    Leave();
    errno = saved;
    return r;
}

/* The counterpart of TwoArgs for calls with one path. Wrappers put 0 in the fields their callback
   does not read. */
struct OneArgs {
    int dir, flags;
    const char* path;
    mode_t mode;
};

static int CallUnlink(void* c) {
    const struct OneArgs* a = c;
    return real_unlink(a->path);
}
static int CallUnlinkat(void* c) {
    const struct OneArgs* a = c;
    return real_unlinkat(a->dir, a->path, a->flags);
}
static int CallRmdir(void* c) {
    const struct OneArgs* a = c;
    return real_rmdir(a->path);
}
static int CallMkdir(void* c) {
    const struct OneArgs* a = c;
    return real_mkdir(a->path, a->mode);
}
static int CallMkdirat(void* c) {
    const struct OneArgs* a = c;
    return real_mkdirat(a->dir, a->path, a->mode);
}

int unlink(const char* path) {
    struct OneArgs a = {AT_FDCWD, 0, path, 0};
    return OneName('U', AT_FDCWD, path, CallUnlink, &a);
}

int unlinkat(int dirfd, const char* path, int flags) {
    struct OneArgs a = {dirfd, flags, path, 0};
    /* The flags reach the real call but not the log: removing a folder with AT_REMOVEDIR gives the
       same U record as unlink and rmdir. */
    return OneName('U', dirfd, path, CallUnlinkat, &a);
}

int rmdir(const char* path) {
    struct OneArgs a = {AT_FDCWD, 0, path, 0};
    return OneName('U', AT_FDCWD, path, CallRmdir, &a);
}

int mkdir(const char* path, mode_t mode) {
    struct OneArgs a = {AT_FDCWD, 0, path, mode};
    return OneName('D', AT_FDCWD, path, CallMkdir, &a);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    struct OneArgs a = {dirfd, 0, path, mode};
    return OneName('D', dirfd, path, CallMkdirat, &a);
}

/* Calls that change a tracked file by a way the rebuilder does not model. */
static void Unmodelled(const char* what, int fd) {
    /* The lock is released before the caller makes the real call, unlike in the wrappers that log
       a result. The X therefore stands whether or not that call succeeds. */
    Enter();
    Line("X %s on %d\n", what, fd);
    Leave();
}

int fallocate(int fd, int mode, off_t offset, off_t n) {
    if (Active() && Tracked(fd)) Unmodelled("fallocate", fd);
    return real_fallocate(fd, mode, offset, n);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t n) {
    if (Active() && Tracked(fd)) Unmodelled("fallocate64", fd);
    return real_fallocate64(fd, mode, offset, n);
}

int posix_fallocate(int fd, off_t offset, off_t n) {
    if (Active() && Tracked(fd)) Unmodelled("posix_fallocate", fd);
    return real_posix_fallocate(fd, offset, n);
}

int posix_fallocate64(int fd, off64_t offset, off64_t n) {
    if (Active() && Tracked(fd)) Unmodelled("posix_fallocate64", fd);
    return real_posix_fallocate64(fd, offset, n);
}

ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t n,
                        unsigned int flags) {
    /* Only the destination matters, since reading from a tracked file changes nothing in it. */
    if (Active() && Tracked(out)) Unmodelled("copy_file_range", out);
    return real_copy_file_range(in, inOffset, out, outOffset, n, flags);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t n) {
    if (Active() && Tracked(out)) Unmodelled("sendfile", out);
    return real_sendfile(out, in, offset, n);
}

ssize_t sendfile64(int out, int in, off64_t* offset, size_t n) {
    if (Active() && Tracked(out)) Unmodelled("sendfile64", out);
    return real_sendfile64(out, in, offset, n);
}

void* mmap(void* address, size_t n, int protection, int flags, int fd, off_t offset) {
    /* Stores into such a mapping reach the file without any call that could be intercepted.
       Private mappings never change the file and read-only ones cannot be stored to, so neither is
       logged. */
    if (Active() && Tracked(fd) && (protection & PROT_WRITE) && (flags & MAP_SHARED))
        Unmodelled("writable shared mapping", fd);
    return real_mmap(address, n, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t n, int protection, int flags, int fd, off64_t offset) {
    if (Active() && Tracked(fd) && (protection & PROT_WRITE) && (flags & MAP_SHARED))
        Unmodelled("writable shared mapping", fd);
    return real_mmap64(address, n, protection, flags, fd, offset);
}

/* Called by the program under test (found with dlsym) when it tells the
 * operator that something is done: the crash points after it must keep it. */
__attribute__((visibility("default"))) void lotbook_powercut_mark(const char* text) {
    if (!Active()) return;
    char hex[PATH_BYTES * 2 + 1];
    /* Keeps the encoded text within `hex`; a longer marker is dropped without a record. `text`
       must not be null. */
    if (strlen(text) >= PATH_BYTES) return;
    Hex(text, hex);
    /* Taking the lock places the marker after the record of every call that had already returned,
       which is what lets it separate earlier writes from later ones. */
    Enter();
    Line("M %s\n", hex);
    Leave();
}
