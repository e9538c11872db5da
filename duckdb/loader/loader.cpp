// The file DuckDB loads.  It refers to none of DuckDB's symbols, so it loads
// whether or not they are visible to libraries opened later: in the Python
// package they are not, because Python opens its extension modules with
// RTLD_LOCAL.  Its entry point finds the object that defines them, makes it
// global (dlopen with RTLD_NOLOAD | RTLD_GLOBAL changes only that flag of an
// object already loaded), and opens the extension proper, which this file
// carries, from an anonymous memory file.
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace duckdb {
class ExtensionLoader;
}


// The extension proper, built before this file (see CMakeLists.txt).
asm(".section .rodata.tkv_duckdb_impl,\"a\"\n"
    ".balign 64\n"
    ".globl tkv_duckdb_impl_start\n"
    ".hidden tkv_duckdb_impl_start\n"
    "tkv_duckdb_impl_start:\n"
    ".incbin \"" TKV_DUCKDB_IMPL "\"\n"
    ".globl tkv_duckdb_impl_end\n"
    ".hidden tkv_duckdb_impl_end\n"
    "tkv_duckdb_impl_end:\n"
    ".previous\n");
extern "C" const unsigned char tkv_duckdb_impl_start[];
extern "C" const unsigned char tkv_duckdb_impl_end[];

namespace {

using ImplInit = void (*)(duckdb::ExtensionLoader &);

// A function of DuckDB that the extension proper calls when it loads.
constexpr const char kDuckdbSymbol[] = "_ZN6duckdb8DBConfig9GetConfigERNS_16DatabaseInstanceE";

int find_duckdb(dl_phdr_info *info, size_t, void *data) {
    if (!info->dlpi_name || !*info->dlpi_name) return 0;
    void *handle = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return 0;
    const bool found = dlsym(handle, kDuckdbSymbol) != nullptr;
    dlclose(handle);
    if (found) *static_cast<std::string *>(data) = info->dlpi_name;
    return found;
}

void make_duckdb_global() {
    if (dlsym(RTLD_DEFAULT, kDuckdbSymbol)) return; // the CLI: its executable exports them
    std::string path;
    dl_iterate_phdr(find_duckdb, &path);
    if (path.empty()) throw std::runtime_error("tkv: the loaded DuckDB library was not found");
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL))
        throw std::runtime_error(std::string("tkv: cannot share DuckDB's symbols: ") + dlerror());
}

bool write_all(int fd, const unsigned char *data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the carried extension to `fd` and opens it by `path`; NULL (with
// `error` set) when either fails.
void *open_copy(int fd, const std::string &path, std::string &error) {
    const unsigned char *data = tkv_duckdb_impl_start;
    const size_t length = static_cast<size_t>(tkv_duckdb_impl_end - tkv_duckdb_impl_start);
    if (!write_all(fd, data, length)) {
        error = std::strerror(errno);
        return nullptr;
    }
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = dlerror();
    return handle;
}

// Opens the carried extension: from a memory file, or where that cannot be
// made or opened (no /proc, say) from a temporary file removed once opened.
void *open_impl() {
    std::string error;
    int fd = memfd_create("tkv_duckdb_impl", MFD_CLOEXEC);
    if (fd >= 0) {
        void *handle = open_copy(fd, "/proc/self/fd/" + std::to_string(fd), error);
        close(fd);
        if (handle) return handle;
    }
    const char *dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tkv_duckdb_XXXXXX";
    fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("tkv: cannot make a temporary file: " + std::string(std::strerror(errno)));
    void *handle = open_copy(fd, path, error);
    unlink(path.c_str());
    close(fd);
    if (!handle) throw std::runtime_error("tkv: cannot open the extension: " + error);
    return handle;
}

std::mutex g_mutex;
ImplInit g_init = nullptr;

} // namespace

extern "C" __attribute__((visibility("default"))) void tkv_duckdb_cpp_init(duckdb::ExtensionLoader &loader) {
    ImplInit init;
    {
        // Each database that loads the extension calls this; the carried
        // library is opened once per process.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_init) {
            make_duckdb_global();
            void *handle = open_impl();
            g_init = reinterpret_cast<ImplInit>(dlsym(handle, "tkv_duckdb_impl_init"));
            if (!g_init) throw std::runtime_error("tkv: the extension has no entry point");
        }
        init = g_init;
    }
    init(loader);
}
