// The export dumper stand-in: "dumpbin /EXPORTS <image>" in dumpbin's layout,
// read from the image itself.
#include <cstdio>
#include <map>

#include "common.h"
#include "pe.h"
#include "tools.h"

namespace tarnwick::tools {
namespace {

// Writes one image's report in dumpbin's layout to stdout: the export table if the image has one,
// then the section summary.
void print_exports(const std::string& path, const PeImage& image) {
    std::printf("\nDump of file %s\n\n", path.c_str());
    std::printf("File Type: %s\n\n", image.is_dll ? "DLL" : "EXECUTABLE IMAGE");
    if (image.exports) {
        const PeExports& table = *image.exports;
        std::printf("  Section contains the following exports for %s\n\n", table.dll_name.c_str());
        std::printf("    %08X characteristics\n", table.characteristics);
        std::printf("    %08X time date stamp\n", table.time_date_stamp);
        std::printf("    %5u.%02u version\n", table.major_version, table.minor_version);
        std::printf("    %8u ordinal base\n", table.ordinal_base);
        std::printf("    %8u number of functions\n", table.function_count);
        std::printf("    %8u number of names\n\n", table.name_count);
        std::printf("    ordinal hint RVA      name\n\n");
        for (const auto& entry : table.exports) {
            // Exports without a name print their RVA and [NONAME] with a blank hint column;
            // forwarded exports print their forwarder text in place of an RVA.
            if (entry.name.empty()) {
                std::printf("%11u      %08X [NONAME]\n", entry.ordinal, entry.rva);
            } else if (!entry.forwarder.empty()) {
                std::printf("%11u %4X          %s (forwarded to %s)\n", entry.ordinal, entry.hint, entry.name.c_str(),
                            entry.forwarder.c_str());
            } else {
                std::printf("%11u %4X %08X %s\n", entry.ordinal, entry.hint, entry.rva, entry.name.c_str());
            }
        }
        std::printf("\n");
    }
    // Sections with the same name are summed, and std::map prints them sorted by name. Each
    // virtual size is first rounded up to a 4 KiB page, e.g. 0x1234 becomes (0x1234 + 0xFFF) &
    // ~0xFFF = 0x2000.
    std::map<std::string, uint32_t> sizes;
    for (const auto& section : image.sections) {
        sizes[section.name] += (section.virtual_size + 0xFFF) & ~0xFFFu;
    }
    std::printf("  Summary\n\n");
    for (const auto& [name, size] : sizes) {
        std::printf("    %8X %s\n", size, name.c_str());
    }
}

}  // namespace

// Reads each listed file in order and prints its report. The first file that cannot be read or
// parsed as a PE image ends the run with 1, after the earlier files' reports have already been
// printed.
int dumpbin_main(const std::vector<std::string>& args) {
    bool logo = true;
    bool exports = false;
    std::vector<std::string> files;
    for (const auto& arg : args) {
        if (is_option(arg, "NOLOGO", true)) {
            logo = false;
        } else if (is_option(arg, "EXPORTS", true)) {
            exports = true;
        } else if (!arg.empty() && (arg[0] == '/' || arg[0] == '-') && !names_existing_file(arg) &&
                   extension_of(arg).empty()) {
            // An argument counts as an unknown option only when it starts with '/' or '-', names
            // no existing file and has no extension. An existing absolute path is therefore kept
            // as an input.
            std::printf("DUMPBIN : warning LNK4044: unrecognized option '%s'; ignored\n", arg.c_str());
        } else {
            files.push_back(arg);
        }
    }
    if (logo) {
        std::printf("Tarnwick COFF/PE Dumper (stand-in for dumpbin, mingw-w64 host)\n\n");
    }
    // Without /EXPORTS only this warning is added: each file's exports are still dumped, because
    // exports is read nowhere else.
    if (!exports) {
        std::printf("DUMPBIN : warning : only /EXPORTS is supported here\n");
    }
    for (const auto& file : files) {
        const auto bytes = read_file(file);
        if (!bytes) {
            std::printf("DUMPBIN : fatal error LNK1181: cannot open input file '%s'\n", file.c_str());
            return 1;
        }
        const auto image = read_pe_image(*bytes);
        if (!image) {
            std::printf("DUMPBIN : fatal error LNK1107: invalid or corrupt file: cannot read '%s'\n", file.c_str());
            return 1;
        }
        print_exports(file, *image);
    }
    return 0;
}

}  // namespace tarnwick::tools
