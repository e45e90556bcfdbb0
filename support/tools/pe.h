// Reading what the tools need from PE images: the export table and resources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::tools {

struct PeExport {
    uint32_t ordinal = 0;
    uint32_t hint = 0;  // index in the name table
    uint32_t rva = 0;
    std::string name;       // empty for an export by ordinal only
    std::string forwarder;  // "DLL.name" for a forwarded export
};

struct PeExports {
    std::string dll_name;
    uint32_t characteristics = 0;
    uint32_t time_date_stamp = 0;
    uint16_t major_version = 0;
    uint16_t minor_version = 0;
    uint32_t ordinal_base = 0;
    uint32_t function_count = 0;
    uint32_t name_count = 0;
    std::vector<PeExport> exports;  // named ones in name order, then the rest by ordinal
};

struct PeSection {
    std::string name;
    uint32_t virtual_size = 0;
};

struct PeImage {
    bool is_dll = false;
    bool is_pe32_plus = false;
    std::vector<PeSection> sections;
    std::optional<PeExports> exports;  // none when the image has no export table
};

// nullopt when the bytes are not a PE image.
std::optional<PeImage> read_pe_image(const std::string& bytes);

// The resources of a PE file or a .res file, by type and numeric id.
std::optional<std::string> pe_resource(const std::string& image, int type, int id);

}  // namespace tarnwick::tools
