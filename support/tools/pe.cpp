// A small reader of PE images (PE32 and PE32+).
#include "pe.h"

#include <algorithm>

#include "common.h"

namespace tarnwick::tools {
namespace {

// Bounds-checked little-endian reads over the image bytes. It holds a reference, so the string
// must outlive the view. Reads past the end give 0 or an empty string instead of failing.
class ImageView {
public:
    explicit ImageView(const std::string& bytes) : bytes_(bytes) {}

    bool has(uint64_t offset, uint64_t size) const { return offset + size <= bytes_.size(); }
    uint16_t u16(uint64_t offset) const { return has(offset, 2) ? byte(offset) | byte(offset + 1) << 8 : 0; }
    uint32_t u32(uint64_t offset) const {
        return has(offset, 4) ? static_cast<uint32_t>(u16(offset)) | static_cast<uint32_t>(u16(offset + 2)) << 16 : 0;
    }
    // Reads a NUL-terminated string; at the end of the bytes it stops even without a terminator.
    std::string text(uint64_t offset) const {
        std::string result;
        while (offset < bytes_.size() && bytes_[offset] != '\0') {
            result += bytes_[offset++];
        }
        return result;
    }
    std::string slice(uint64_t offset, uint64_t size) const {
        return has(offset, size) ? bytes_.substr(offset, size) : std::string();
    }

private:
    uint32_t byte(uint64_t offset) const { return static_cast<unsigned char>(bytes_[offset]); }
    const std::string& bytes_;
};

struct Section {
    PeSection info;
    uint32_t rva = 0;
    uint32_t raw_size = 0;
    uint32_t raw_offset = 0;
};

struct Layout {
    std::vector<Section> sections;
    uint32_t export_rva = 0, export_size = 0;
    uint32_t resource_rva = 0, resource_size = 0;
    bool is_dll = false, is_pe32_plus = false;

    // Finds the section containing the RVA and returns raw_offset plus the distance into it. A
    // section at RVA 0x1000 stored at file offset 0x400 maps RVA 0x1234 to 0x634. An RVA in the
    // part of a section beyond raw_size has no file data and gives nullopt.
    std::optional<uint64_t> offset_of(uint32_t rva) const {
        for (const auto& section : sections) {
            const uint32_t extent = std::max(section.info.virtual_size, section.raw_size);
            if (rva >= section.rva && rva < section.rva + extent && rva - section.rva < section.raw_size) {
                return uint64_t{section.raw_offset} + (rva - section.rva);
            }
        }
        return std::nullopt;
    }
};

// Checks the MZ and PE signatures and the optional header magic (0x10B for PE32, 0x20B for PE32+),
// then reads the export and resource directory entries and the section table. Any failed check
// gives nullopt.
std::optional<Layout> read_layout(const ImageView& image) {
    if (image.u16(0) != 0x5A4D) {  // "MZ"
        return std::nullopt;
    }
    const uint32_t pe = image.u32(0x3C);
    if (!image.has(pe, 24) || image.u32(pe) != 0x00004550) {  // "PE\0\0"
        return std::nullopt;
    }
    Layout layout;
    const uint16_t section_count = image.u16(pe + 6);
    const uint16_t optional_size = image.u16(pe + 20);
    layout.is_dll = (image.u16(pe + 22) & 0x2000) != 0;
    const uint64_t optional = pe + 24;
    const uint16_t magic = image.u16(optional);
    if (magic != 0x10B && magic != 0x20B) {
        return std::nullopt;
    }
    layout.is_pe32_plus = magic == 0x20B;
    // The data directories start 96 bytes into a PE32 optional header and 112 bytes into a PE32+
    // one, just after their count. Each entry is 8 bytes, so index 0 (exports) is at +0 and index
    // 2 (resources) is at +16.
    const uint64_t directories = optional + (layout.is_pe32_plus ? 112 : 96);
    const uint32_t directory_count = image.u32(directories - 4);
    if (directory_count > 0) {
        layout.export_rva = image.u32(directories);
        layout.export_size = image.u32(directories + 4);
    }
    if (directory_count > 2) {
        layout.resource_rva = image.u32(directories + 16);
        layout.resource_size = image.u32(directories + 20);
    }
    // The section table follows the optional header by its declared size, not a fixed one. Reading
    // stops early if a 40-byte header would run past the end.
    uint64_t entry = optional + optional_size;
    for (uint16_t i = 0; i < section_count && image.has(entry, 40); ++i, entry += 40) {
        Section section;
        // c_str cuts the 8-byte name at its first NUL; a full 8-character name has no NUL and is
        // kept whole.
        section.info.name = image.slice(entry, 8).c_str();
        section.info.virtual_size = image.u32(entry + 8);
        section.rva = image.u32(entry + 12);
        section.raw_size = image.u32(entry + 16);
        section.raw_offset = image.u32(entry + 20);
        layout.sections.push_back(section);
    }
    return layout;
}

// Reads the 40-byte export directory. Without a function table it returns the counts and names
// with an empty export list.
std::optional<PeExports> read_exports(const ImageView& image, const Layout& layout) {
    if (layout.export_rva == 0) {
        return std::nullopt;
    }
    const auto directory = layout.offset_of(layout.export_rva);
    if (!directory || !image.has(*directory, 40)) {
        return std::nullopt;
    }
    PeExports result;
    result.characteristics = image.u32(*directory);
    result.time_date_stamp = image.u32(*directory + 4);
    result.major_version = image.u16(*directory + 8);
    result.minor_version = image.u16(*directory + 10);
    if (const auto name = layout.offset_of(image.u32(*directory + 12))) {
        result.dll_name = image.text(*name);
    }
    result.ordinal_base = image.u32(*directory + 16);
    result.function_count = image.u32(*directory + 20);
    result.name_count = image.u32(*directory + 24);
    const auto functions = layout.offset_of(image.u32(*directory + 28));
    const auto names = layout.offset_of(image.u32(*directory + 32));
    const auto name_ordinals = layout.offset_of(image.u32(*directory + 36));
    if (!functions) {
        return result;
    }
    // An RVA that points back inside the export directory's own range is a forwarder, and the text
    // at that address names the target.
    const auto export_at = [&](uint32_t index) {
        PeExport entry;
        entry.ordinal = result.ordinal_base + index;
        entry.rva = image.u32(*functions + 4ull * index);
        if (entry.rva >= layout.export_rva && entry.rva < layout.export_rva + layout.export_size) {
            if (const auto target = layout.offset_of(entry.rva)) {
                entry.forwarder = image.text(*target);
            }
        }
        return entry;
    };
    std::vector<bool> named(result.function_count, false);
    // Named exports come first, in name-table order, with the hint being the position in that
    // table. The ordinal is the index from the name-ordinal table plus the base, so base 1 and
    // index 3 give ordinal 4. Indices at or past function_count are skipped.
    for (uint32_t i = 0; names && name_ordinals && i < result.name_count; ++i) {
        const uint16_t index = image.u16(*name_ordinals + 2ull * i);
        if (index >= result.function_count) {
            continue;
        }
        PeExport entry = export_at(index);
        entry.hint = i;
        if (const auto name = layout.offset_of(image.u32(*names + 4ull * i))) {
            entry.name = image.text(*name);
        }
        named[index] = true;
        result.exports.push_back(entry);
    }
    // Next, each function not reached through a name and with a nonzero RVA is added by ordinal
    // alone, with an empty name.
    for (uint32_t index = 0; index < result.function_count; ++index) {
        if (!named[index] && image.u32(*functions + 4ull * index) != 0) {
            result.exports.push_back(export_at(index));
        }
    }
    return result;
}

// One level of the resource tree: the subdirectory or data entry of an id.
std::optional<uint32_t> resource_entry(const ImageView& image, uint64_t directory, std::optional<int> id) {
    // Named entries (high bit set) and id entries are walked together. With no id, the first entry
    // of either kind is taken, which is how the first language is picked. The returned value is
    // the entry's offset field, with the high bit still set for a subdirectory.
    const uint16_t named_count = image.u16(directory + 12);
    const uint16_t id_count = image.u16(directory + 14);
    uint64_t entry = directory + 16;
    for (uint32_t i = 0; i < uint32_t{named_count} + id_count; ++i, entry += 8) {
        const uint32_t name = image.u32(entry);
        const bool is_id = (name & 0x80000000u) == 0;
        if (!id || (is_id && static_cast<int>(name) == *id)) {
            return image.u32(entry + 4);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<PeImage> read_pe_image(const std::string& bytes) {
    const ImageView image(bytes);
    const auto layout = read_layout(image);
    if (!layout) {
        return std::nullopt;
    }
    PeImage result;
    result.is_dll = layout->is_dll;
    result.is_pe32_plus = layout->is_pe32_plus;
    for (const auto& section : layout->sections) {
        result.sections.push_back(section.info);
    }
    result.exports = read_exports(image, *layout);
    return result;
}

std::optional<std::string> pe_resource(const std::string& bytes, int type, int id) {
    const ImageView image(bytes);
    const auto layout = read_layout(image);
    if (!layout || layout->resource_rva == 0) {
        return std::nullopt;
    }
    const auto root = layout->offset_of(layout->resource_rva);
    if (!root) {
        return std::nullopt;
    }
    // Type, then name, then the first language; subdirectory offsets carry
    // the high bit and count from the start of the resource section.
    uint64_t directory = *root;
    const std::optional<int> levels[] = {type, id, std::nullopt};
    for (const auto& level : levels) {
        const auto next = resource_entry(image, directory, level);
        if (!next) {
            return std::nullopt;
        }
        if ((*next & 0x80000000u) != 0) {
            directory = *root + (*next & 0x7FFFFFFFu);
            continue;
        }
        // A leaf leads to a data entry whose first field is the data's RVA, not a section-relative
        // offset, and whose second field is its size. Reaching a leaf before the last level
        // returns that data at once.
        const uint64_t data_entry = *root + *next;
        const auto data = layout->offset_of(image.u32(data_entry));
        if (!data) {
            return std::nullopt;
        }
        return image.slice(*data, image.u32(data_entry + 4));
    }
    return std::nullopt;
}

}  // namespace tarnwick::tools
