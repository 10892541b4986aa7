// A fresh temporary folder that is the working directory while the object lives; the
// previous working directory comes back and the folder is removed afterwards.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace tidyrun::test {

class WorkingFolder {
  public:
    explicit WorkingFolder(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    ~WorkingFolder() {
        if (previous_ >= 0) {
            (void)::fchdir(previous_);
            ::close(previous_);
        }
        ::nftw(
            path_.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
            16, FTW_DEPTH | FTW_PHYS);
    }

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int previous_ = -1;
};

} // namespace tidyrun::test
