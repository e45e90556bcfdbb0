// The four memory services that every server carries and every wrapper DLL
// exports: a block of the server's memory read, written, allocated and
// freed. Addresses and heap handles are the server's, so their width follows
// the server's bitness; sizes stay 32-bit.
#pragma once

#include <string>

namespace tarnwick {

enum class ServicePart { Buffer, Address, Size };

struct MemoryService {
    const char* name;  // after NAME "_"
    ServicePart parts[3];
    int part_count;
    bool returns_address;  // AllocHeap and FreeHeap answer with an address
};

inline constexpr MemoryService MEMORY_SERVICES[] = {
    {"ReadMem", {ServicePart::Buffer, ServicePart::Address, ServicePart::Size}, 3, false},
    {"WriteMem", {ServicePart::Address, ServicePart::Buffer, ServicePart::Size}, 3, false},
    {"AllocHeap", {ServicePart::Size}, 1, true},
    {"FreeHeap", {ServicePart::Address}, 1, true},
};

// "unsigned long" or "unsigned long long".
inline std::string service_address_type(bool server_is_64) {
    return server_is_64 ? "unsigned long long" : "unsigned long";
}

// How one text spells the parameters (or the arguments) of the services.
// Two texts name a parameter of one service apart from the others, which is
// kept: FreeHeap's address and AllocHeap's size.
struct ServiceSpelling {
    std::string result;  // first, for a service with a result; empty for none
    std::string buffer;
    std::string address;
    std::string size;
    std::string freed_address;   // FreeHeap's; empty: as address
    std::string allocated_size;  // AllocHeap's; empty: as size
};

inline std::string service_parameters(const MemoryService& service, const ServiceSpelling& spelling) {
    const bool freeing = std::string(service.name) == "FreeHeap";
    const bool allocating = std::string(service.name) == "AllocHeap";
    std::string text = service.returns_address ? spelling.result : "";
    for (int i = 0; i < service.part_count; ++i) {
        std::string part;
        switch (service.parts[i]) {
        case ServicePart::Buffer: part = spelling.buffer; break;
        case ServicePart::Address:
            part = freeing && !spelling.freed_address.empty() ? spelling.freed_address : spelling.address;
            break;
        case ServicePart::Size:
            part = allocating && !spelling.allocated_size.empty() ? spelling.allocated_size : spelling.size;
            break;
        }
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

}  // namespace tarnwick
