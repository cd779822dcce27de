// The build's identity, read from the running executable's own notes.
#include "cluster/build.h"

#include <elf.h>
#include <gnu/libc-version.h>
#include <link.h>

#include <cstdio>
#include <cstring>

namespace {

// The first loaded object is the executable; its notes are in PT_NOTE segments.
int FindBuildId(dl_phdr_info *info, size_t, void *data) {
    std::string &id = *static_cast<std::string *>(data);
    for (int h = 0; h < info->dlpi_phnum; ++h) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[h];
        if (segment.p_type != PT_NOTE) {
            continue;
        }
        const char *p = reinterpret_cast<const char *>(info->dlpi_addr + segment.p_vaddr);
        const char *end = p + segment.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto *note = reinterpret_cast<const ElfW(Nhdr) *>(p);
            const char *name = p + sizeof *note;
            const char *desc = name + ((note->n_namesz + 3) & ~3u);
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
                desc + note->n_descsz <= end) {
                for (unsigned k = 0; k < note->n_descsz; ++k) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(desc[k]));
                    id += hex;
                }
                return 1;
            }
            p = desc + ((note->n_descsz + 3) & ~3u);
        }
    }
    return 1; // only the executable
}

} // namespace

std::string BuildIdentity() {
    std::string id;
    dl_iterate_phdr(FindBuildId, &id);
    // The C library too: the view's steps use its mathematics (sin, cos,
    // pow), which another version may round otherwise.
    return std::string(TILEWALL_VERSION) + " build " + (id.empty() ? "unknown" : id) + " glibc " +
           gnu_get_libc_version();
}
