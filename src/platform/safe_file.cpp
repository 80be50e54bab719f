#include "platform/safe_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pb {

namespace fs = std::filesystem;

std::string sizeWords(uintmax_t bytes) {
    if (bytes >= (uintmax_t(1) << 20)) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

static const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

bool readRegularFile(const std::string& path, uintmax_t maxBytes, std::string& out, std::string& why) {
    // O_NONBLOCK: opening a pipe with no writer returns at once instead of waiting for one.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = errno == ENOENT ? "missing" : std::string("unreadable: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = std::string("expected a regular file, found ") + kindOf(st.st_mode);
        ::close(fd);
        return false;
    }
    if (uintmax_t(st.st_size) > maxBytes) {
        why = "expected a file of at most " + sizeWords(maxBytes) + ", found " + sizeWords(uintmax_t(st.st_size));
        ::close(fd);
        return false;
    }
    out.clear();
    out.reserve(size_t(st.st_size));
    char buf[1 << 16];
    // Stops one byte past the limit, in case the file grows while it is read.
    while (out.size() <= maxBytes) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::string("unreadable: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    if (out.size() > maxBytes) {
        why = "expected a file of at most " + sizeWords(maxBytes) + ", found more";
        out.clear();
        return false;
    }
    return true;
}

std::FILE* openRegularForWriting(const std::string& path, bool append, std::string& why,
                                 const std::function<std::string(std::string_view firstLine)>& mayReplace) {
    // A pipe without a reader fails at once (ENXIO) instead of blocking the open. Read access
    // too when the first line must be looked at before anything is written over.
    const int access = mayReplace && !append ? O_RDWR : O_WRONLY;
    int fd = ::open(path.c_str(), access | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : 0), 0644);
    if (fd < 0) {
        struct stat st {};
        if (errno == ENXIO && ::stat(path.c_str(), &st) == 0)
            why = std::string("expected a regular file, found ") + kindOf(st.st_mode);
        else
            why = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = std::string("expected a regular file, found ") + kindOf(st.st_mode);
        ::close(fd);
        return nullptr;
    }
    if (mayReplace && !append && st.st_size > 0) {
        char head[4096];
        ssize_t n;
        do n = ::pread(fd, head, sizeof head, 0);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        std::string_view line(head, size_t(n));
        line = line.substr(0, line.find('\n'));
        if (std::string keep = mayReplace(line); !keep.empty()) {
            why = std::move(keep);
            ::close(fd);
            return nullptr;
        }
    }
    // Truncated only now that it is known to be a plain file (and one that may go).
    if (!append && ::ftruncate(fd, 0) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, append ? "ab" : "wb");
    if (!f) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

namespace {
fs::path canonicalFolder(const std::string& folder, std::error_code& ec) {
#ifdef __EMSCRIPTEN__
    // The page's assets are packed into a file system nothing can change, and every link
    // check there costs a trip through its JavaScript: the folder is resolved once.
    static std::string lastFolder;
    static fs::path lastBase;
    if (!lastBase.empty() && folder == lastFolder) return lastBase;
    fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (!ec) lastFolder = folder, lastBase = base;
    return base;
#else
    return fs::weakly_canonical(fs::absolute(folder, ec), ec);
#endif
}
}  // namespace

bool staysInside(const std::string& path, const std::string& folder) {
    std::error_code ec;
    fs::path base = canonicalFolder(folder, ec);
    if (ec) return false;
    fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    auto b = base.begin(), f = full.begin();
    for (; b != base.end(); ++b, ++f)
        if (f == full.end() || *b != *f) return false;
    return true;
}

}  // namespace pb
