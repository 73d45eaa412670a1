#pragma once
// Names that are not regular files, made in a test's own folder (never a
// system device: a faulty write would replace it for the whole machine).
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace platformtest {

struct SpecialName {
    std::string label;
    std::string path;
};

// A FIFO, a character device node (the null device's numbers; left out where
// the machine does not let the test make one), a link to each, and a folder.
inline std::vector<SpecialName> SpecialNames(const QTemporaryDir& dir)
{
    std::vector<SpecialName> names;
    const std::string fifo = dir.filePath("fifo").toStdString();
    if (::mkfifo(fifo.c_str(), 0644) == 0) {
        names.push_back({"FIFO", fifo});
        const std::string link = dir.filePath("link-to-fifo").toStdString();
        if (::symlink(fifo.c_str(), link.c_str()) == 0) names.push_back({"link to a FIFO", link});
    }
    const std::string device = dir.filePath("device").toStdString();
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        names.push_back({"device node", device});
        const std::string link = dir.filePath("link-to-device").toStdString();
        if (::symlink("device", link.c_str()) == 0) names.push_back({"relative link to a device node", link});
    }
    names.push_back({"folder", dir.path().toStdString()});
    return names;
}

// A file mode as it is written for people: in octal ("0644", "0100644").
inline std::string Octal(unsigned mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "0%o", mode);
    return text;
}

// What a name is: its kind and mode, identity and device numbers; for a link
// also what it points to, followed.
inline std::string Identity(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    std::string id = Octal(st.st_mode) + "/" + std::to_string(st.st_ino) + "/" + std::to_string(st.st_rdev);
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        id += " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        struct stat to {};
        if (::stat(path.c_str(), &to) == 0)
            id += " " + Octal(to.st_mode) + "/" + std::to_string(to.st_ino) + "/" + std::to_string(to.st_rdev);
    }
    return id;
}

// Counts the times the names watched (links followed) were opened by anyone
// since they were watched.
class OpenWatch {
public:
    OpenWatch() : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(FFd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Watch(const std::string& path) { return ::inotify_add_watch(FFd, path.c_str(), IN_OPEN) >= 0; }
    int Opens()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(FFd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++FOpens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return FOpens;
    }

private:
    int FFd;
    int FOpens = 0;
};

}  // namespace platformtest
