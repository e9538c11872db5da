// Writing an output file.
#include "output_file.h"

#include <cerrno>

namespace tkvcli {

int OutputFile::open(const std::string &path) {
    discard();
    fp_ = std::fopen(path.c_str(), "wb");
    return fp_ != nullptr ? 0 : errno;
}

int OutputFile::commit() {
    if (fp_ == nullptr) return 0;
    errno = 0;
    int e = 0;
    if (std::fflush(fp_) != 0 || std::ferror(fp_)) e = errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fclose(fp_) != 0 && e == 0) e = errno != 0 ? errno : EIO;
    fp_ = nullptr;
    return e;
}

void OutputFile::discard() {
    if (fp_ != nullptr) std::fclose(fp_);
    fp_ = nullptr;
}

} // namespace tkvcli
