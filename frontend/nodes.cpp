// Node pool, text copies, interned names, file table, scopes and the
// function table of one front-end run.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "frontend/frontend.h"
#include "frontend/scanner.h"
#include "platform/pool_memory.h"

namespace tarnwick {

namespace {

constexpr size_t TEXT_BLOCK_BYTES = 64 * 1024;

// Marked [[noreturn]] so that every allocation path can call it and go on as if the allocation had
// succeeded. The message carries no source location.
[[noreturn]] void out_of_memory(FrontEnd& fe) {
    report_message(fe.diag, msg::OUT_OF_MEMORY, msg::OUT_OF_MEMORY_TEXT, nullptr);
    throw RunEnded{EXIT_FATAL};  // not reached: the reporter ends the run
}

// Only 'A' to 'Z' change, so bytes at or above 0x80 keep their value, and the result does not
// depend on the C locale as std::tolower would.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Only binds the two references: every pool and table starts empty and fills on first use, and
// start_front_end installs the file scope.
FrontEnd::FrontEnd(Diagnostics& diag_, const RunSettings& settings_) : diag(diag_), settings(settings_) {}

// The reporter must not ask a destroyed front end for file names.
FrontEnd::~FrontEnd() {
    diag.file_name = nullptr;
    // Only node chunks are freed by hand; text blocks, scope buckets and binding blocks are
    // unique_ptr members and go with the record. Each chunk is given back the way it was obtained:
    // calloc memory to free, pool memory to release_pool_memory with its byte count.
    for (const NodeChunk& chunk : node_chunks) {
        if (chunk.from_heap) {
            std::free(chunk.memory);
        } else {
            platform::release_pool_memory(chunk.memory, chunk.bytes);
        }
    }
}

namespace {

constexpr size_t NODE_CHUNK_BYTES = platform::POOL_CHUNK_BYTES;
constexpr size_t NODE_BLOCK_BYTES = NODES_PER_BLOCK * sizeof(SyntaxNode);
// Integer division drops any rest of a pool chunk; when one block is larger than a chunk, each
// pool allocation is exactly one block.
constexpr size_t BLOCKS_PER_CHUNK = NODE_CHUNK_BYTES >= NODE_BLOCK_BYTES ? NODE_CHUNK_BYTES / NODE_BLOCK_BYTES : 1;
// Small headers (and the many front ends of tests and fuzzing) never need a
// whole chunk: their first blocks come from the heap one by one.
constexpr size_t HEAP_BLOCKS = 8;

// Recording a chunk can itself fail; the chunk is then released here, since the destructor would
// never learn of it.
void keep_chunk(FrontEnd& fe, FrontEnd::NodeChunk chunk) {
    try {
        fe.node_chunks.push_back(chunk);
    } catch (const std::bad_alloc&) {
        if (chunk.from_heap) {
            std::free(chunk.memory);
        } else {
            platform::release_pool_memory(chunk.memory, chunk.bytes);
        }
        out_of_memory(fe);
    }
}

// Called only when free_nodes is null, so resetting it at the end loses no released node. The
// first HEAP_BLOCKS blocks are separate calloc blocks; chunk_blocks_left is set to 1 and then
// decremented to 0, so the ninth call takes a new pool chunk. Later calls take the block right
// after the previous one until the chunk's count runs out.
void take_node_block(FrontEnd& fe) {
    SyntaxNode* block;
    if (fe.node_blocks.size() < HEAP_BLOCKS) {
        void* memory = std::calloc(NODES_PER_BLOCK, sizeof(SyntaxNode));
        if (!memory) out_of_memory(fe);
        keep_chunk(fe, FrontEnd::NodeChunk{memory, NODE_BLOCK_BYTES, true});
        block = static_cast<SyntaxNode*>(memory);
        fe.chunk_blocks_left = 1;
    } else if (fe.chunk_blocks_left == 0) {
        const size_t bytes = BLOCKS_PER_CHUNK * NODE_BLOCK_BYTES;
        void* memory = platform::allocate_pool_memory(bytes);
        if (!memory) out_of_memory(fe);
        keep_chunk(fe, FrontEnd::NodeChunk{memory, bytes, false});
        block = static_cast<SyntaxNode*>(memory);
        fe.chunk_blocks_left = BLOCKS_PER_CHUNK;
    } else {
        block = fe.node_blocks.back() + NODES_PER_BLOCK;
    }
    // The chunk is already recorded here, so a failure leaves nothing for the destructor to miss.
    try {
        fe.node_blocks.push_back(block);
    } catch (const std::bad_alloc&) {
        out_of_memory(fe);
    }
    --fe.chunk_blocks_left;
    fe.unused_nodes = block;
    fe.unused_end = block + NODES_PER_BLOCK;
    fe.free_nodes = block;
}

}  // namespace

// free_nodes is either a released node (its successor in w0) or the same node as unused_nodes. A
// node released while free_nodes equals unused_nodes links to it, so once the released nodes are
// used up the zeroed run of the block continues. A node released after the block ran out links to
// null, which makes the next call take a fresh block.
SyntaxNode* new_node(FrontEnd& fe) {
    if (!fe.free_nodes) take_node_block(fe);
    SyntaxNode* node = fe.free_nodes;
    if (node == fe.unused_nodes) {
        // Never handed out, so still zero from the system.
        ++fe.unused_nodes;
        // Both are cleared when the block is used up, so a released node can never compare equal
        // to unused_nodes.
        if (fe.unused_nodes == fe.unused_end) fe.unused_nodes = fe.unused_end = nullptr;
        fe.free_nodes = fe.unused_nodes;
        return node;
    }
    fe.free_nodes = node->w0.node;
    // A reused node still holds its old contents and the free-list link in w0, so it is cleared to
    // match the zero state of unused nodes.
    std::memset(static_cast<void*>(node), 0, sizeof(SyntaxNode));
    return node;
}

SyntaxNode* new_node(FrontEnd& fe, int32_t kind, const SourceLocation& loc) {
    SyntaxNode* node = new_node(fe);
    node->kind = kind;
    node->loc = loc;
    return node;
}

// The depth entry is removed because a later node at this address would otherwise inherit it. The
// node's w0 is overwritten at once; its other fields stay as they are until new_node clears them.
void release_node(FrontEnd& fe, SyntaxNode* node) {
    fe.expression_depth.erase(node);
    node->w0.node = fe.free_nodes;
    fe.free_nodes = node;
}

namespace {

// Room for `size` bytes in the text blocks, starting at a multiple of `align`.
char* reserve_text(FrontEnd& fe, size_t size, size_t align) {
    // Example: with text_next at an address that is 5 modulo 8 and align 8, padding is (8 - 5) % 8
    // = 3; an aligned address gives (8 - 0) % 8 = 0. With no block yet, text_room is 0, so a block
    // is always taken.
    size_t padding = fe.text_next ? (align - reinterpret_cast<uintptr_t>(fe.text_next) % align) % align : 0;
    // The rest of the old block is abandoned. A request larger than TEXT_BLOCK_BYTES gets a block
    // of exactly its size, so the next request opens another block.
    if (padding + size > fe.text_room) {
        // new[] returns memory aligned for any fundamental type.
        size_t block = size > TEXT_BLOCK_BYTES ? size : TEXT_BLOCK_BYTES;
        try {
            fe.text_blocks.emplace_back(new char[block]);
        } catch (const std::bad_alloc&) {
            out_of_memory(fe);
        }
        fe.text_next = fe.text_blocks.back().get();
        fe.text_room = block;
        padding = 0;
    }
    char* room = fe.text_next + padding;
    fe.text_next = room + size;
    fe.text_room -= padding + size;
    return room;
}

}  // namespace

// Align 1 means no padding. With length 0 the text is never read, and the result is a one-byte
// empty string.
const char* copy_text(FrontEnd& fe, const char* text, size_t length) {
    char* copy = reserve_text(fe, length + 1, 1);
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Each byte shifts the hash left by four; when bits 28 to 31 fill, they are folded into bits 4 to
// 7 and cleared, so the result stays below 2^28. Example: "ab" gives 97, then 97 * 16 + 98 = 1650,
// which is bucket 1650 % 211 = 173 in intern_name.
uint32_t name_hash(const char* text, size_t length) {
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i) {
        // Bytes count as signed characters, as the hash was defined on them.
        int32_t c = static_cast<signed char>(text[i]);
        h = (h << 4) + static_cast<uint32_t>(c);
        uint32_t g = h & 0xF0000000u;
        if (g != 0) h = h ^ (g >> 24) ^ g;
    }
    return h;
}

namespace {

// Every interned text is preceded by its full hash, the number of scope
// entries ever made for it and its list of visible bindings, so that
// interning compares hashes before bytes and a lookup reads one list.
struct NameHeader {
    // Innermost level first; null while no table on scope_stack binds the name.
    ScopeBinding* visible;
    uint32_t hash;
    // Only ever increased, so zero means that no scope table has ever held the name.
    uint32_t scope_entries;
};

// Valid only for texts returned by intern_name. store_name puts the header directly before the
// text at the header's alignment; copy_text texts have no header.
NameHeader& header_of(const char* interned) {
    return *reinterpret_cast<NameHeader*>(const_cast<char*>(interned) - sizeof(NameHeader));
}

// Must be a power of two, because slot indices are masked with size - 1; doubling keeps it one.
constexpr size_t FIRST_NAME_SLOTS = 4096;

// Spreads the hash over the slots: the classic hash keeps its entropy in
// the low bits of short names.
size_t first_slot(uint32_t hash, size_t slot_mask) {
    // Keeps bits 32 and up of the 64-bit product, which depend on every bit of the hash, then
    // masks them to the table size.
    return static_cast<size_t>((static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 32) & slot_mask;
}

// The interned texts stay where they are: only the slots move, so returned NamePairs stay valid.
// Texts are distinct, so reinsertion only probes for an empty slot and compares nothing.
void grow_name_slots(FrontEnd& fe) {
    std::vector<FrontEnd::NameSlot> old;
    old.swap(fe.name_slots);
    size_t size = old.empty() ? FIRST_NAME_SLOTS : old.size() * 2;
    try {
        fe.name_slots.assign(size, FrontEnd::NameSlot{0, nullptr});
    } catch (const std::bad_alloc&) {
        out_of_memory(fe);
    }
    const size_t mask = size - 1;
    for (const FrontEnd::NameSlot& slot : old) {
        if (!slot.text) continue;
        size_t i = first_slot(slot.hash, mask);
        while (fe.name_slots[i].text) i = (i + 1) & mask;
        fe.name_slots[i] = slot;
    }
}

// Reads no further than the stored text's terminator, which may come first.
bool same_text(const char* stored, const char* text, size_t length) {
    // Example: stored "ab" against "abc" stops at stored[2] == '\0' without reading further, and
    // "abc" against "ab" fails on the final terminator check.
    for (size_t i = 0; i < length; ++i) {
        if (stored[i] != text[i] || stored[i] == '\0') return false;
    }
    return stored[length] == '\0';
}

// The interned copy, its header in front of it.
const char* store_name(FrontEnd& fe, const char* text, size_t length, uint32_t hash) {
    // The record is aligned for NameHeader, and the text follows the header directly, so header_of
    // can step back from the text.
    char* record = reserve_text(fe, sizeof(NameHeader) + length + 1, alignof(NameHeader));
    new (record) NameHeader{nullptr, hash, 0};
    char* stored = record + sizeof(NameHeader);
    std::memcpy(stored, text, length);
    stored[length] = '\0';
    return stored;
}

}  // namespace

// The table grows before probing whenever one more name would fill more than half of it. Example:
// at 2048 names in 4096 slots, (2048 + 1) * 2 = 4098 > 4096, so it doubles to 8192. An empty slot
// therefore always ends a probe. The bucket is the scope-table bucket, hash % HASH_BUCKETS,
// separate from the slot index.
NamePair intern_name(FrontEnd& fe, const char* text, size_t length) {
    const uint32_t hash = name_hash(text, length);
    const intptr_t bucket = static_cast<intptr_t>(hash % HASH_BUCKETS);
    if ((fe.name_count + 1) * 2 > fe.name_slots.size()) grow_name_slots(fe);
    const size_t mask = fe.name_slots.size() - 1;
    size_t i = first_slot(hash, mask);
    for (; fe.name_slots[i].text; i = (i + 1) & mask) {
        const FrontEnd::NameSlot& slot = fe.name_slots[i];
        if (slot.hash == hash && same_text(slot.text, text, length)) return {slot.text, bucket};
    }
    const char* stored = store_name(fe, text, length, hash);
    // i is the empty slot at which the probe stopped.
    fe.name_slots[i] = FrontEnd::NameSlot{hash, stored};
    ++fe.name_count;
    return {stored, bucket};
}

NamePair intern_name(FrontEnd& fe, const std::string& text) { return intern_name(fe, text.data(), text.size()); }

bool is_interned(const FrontEnd& fe, const std::string& text) {
    // An empty table has no mask to compute and holds nothing.
    if (fe.name_slots.empty()) return false;
    const uint32_t hash = name_hash(text.data(), text.size());
    const size_t mask = fe.name_slots.size() - 1;
    for (size_t i = first_slot(hash, mask); fe.name_slots[i].text; i = (i + 1) & mask) {
        const FrontEnd::NameSlot& slot = fe.name_slots[i];
        if (slot.hash == hash && same_text(slot.text, text.data(), text.size())) return true;
    }
    return false;
}

// Reaching MAX_FILES is fatal, and the reporter ends the run before the table grows.
int32_t register_file(FrontEnd& fe, const char* name) {
    // Names that match ignoring case share one entry, so the lower-case form
    // finds the first (and only) match.
    std::string key(name);
    for (char& c : key) c = ascii_lower(c);
    auto known = fe.file_index_by_name.find(key);
    if (known != fe.file_index_by_name.end()) return known->second;
    if (fe.file_table.size() >= static_cast<size_t>(MAX_FILES)) {
        report_message(fe.diag, msg::TOO_MANY_FILES, msg::TOO_MANY_FILES_TEXT, nullptr);
    }
    const int32_t index = static_cast<int32_t>(fe.file_table.size());
    try {
        // The table keeps the first spelling: after "Foo.h", a later "FOO.H" returns the same
        // index, and file_name still gives "Foo.h".
        fe.file_table.emplace_back(name);
        fe.file_index_by_name.emplace(std::move(key), index);
    } catch (const std::bad_alloc&) {
        out_of_memory(fe);
    }
    return index;
}

const char* file_name(const FrontEnd& fe, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= fe.file_table.size()) return nullptr;
    return fe.file_table[static_cast<size_t>(index)].c_str();
}

namespace {

constexpr int BINDINGS_PER_BLOCK = 1024;

// A deque keeps references to its elements valid when it grows at the end, so ScopeTable pointers
// on scope_stack and held by callers survive later tables.
ScopeTable* new_scope_table(FrontEnd& fe) {
    try {
        fe.scope_tables.emplace_back();
    } catch (const std::bad_alloc&) {
        out_of_memory(fe);
    }
    return &fe.scope_tables.back();
}

// The trailing () value-initialises the array, so every bucket starts null. Called when a table's
// ninth entry is declared, and for the file scope while it is still empty.
void give_buckets(FrontEnd& fe, ScopeTable* table) {
    try {
        fe.scope_buckets.emplace_back(new SyntaxNode*[HASH_BUCKETS]());
    } catch (const std::bad_alloc&) {
        out_of_memory(fe);
    }
    table->buckets = fe.scope_buckets.back().get();
    // Oldest first, so that each bucket keeps the newest entry at its head.
    std::vector<SyntaxNode*> entries;
    for (SyntaxNode* entry = table->short_chain; entry; entry = entry->w0.node) entries.push_back(entry);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        SyntaxNode*& head = table->buckets[node_name_bucket((*it)->w1.node)];
        (*it)->w0.node = head;
        head = *it;
    }
    table->short_chain = nullptr;
}

// Bucket numbers from intern_name are below HASH_BUCKETS. A reference is returned so that
// declare_name can relink the head.
SyntaxNode*& chain_head(ScopeTable* table, intptr_t bucket) {
    return table->buckets ? table->buckets[bucket & 0xFFFF] : table->short_chain;
}

// Makes `declared` the most recent binding of its name at `level`, behind
// the bindings of deeper levels.
void bind_name(FrontEnd& fe, const char* name, SyntaxNode* declared, int level) {
    if (!fe.free_bindings) {
        try {
            fe.binding_blocks.emplace_back(new ScopeBinding[BINDINGS_PER_BLOCK]);
        } catch (const std::bad_alloc&) {
            out_of_memory(fe);
        }
        ScopeBinding* block = fe.binding_blocks.back().get();
        // Linked from the end, so the block is handed out in address order, block[0] first.
        for (int i = BINDINGS_PER_BLOCK - 1; i >= 0; --i) {
            block[i].next = fe.free_bindings;
            fe.free_bindings = &block[i];
        }
    }
    ScopeBinding* binding = fe.free_bindings;
    fe.free_bindings = binding->next;
    ScopeBinding** place = &header_of(name).visible;
    while (*place && (*place)->level > level) place = &(*place)->next;
    *binding = ScopeBinding{declared, *place, level};
    *place = binding;
    fe.level_bindings[level].push_back(name);
}

// Bindings for the entries a table already holds when it goes on the stack.
void bind_entries(FrontEnd& fe, ScopeTable* table, int level) {
    if (table->entry_count == 0) return;
    std::vector<SyntaxNode*> entries;
    auto bind_chain = [&](SyntaxNode* head) {
        entries.clear();
        for (SyntaxNode* entry = head; entry; entry = entry->w0.node) entries.push_back(entry);
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) bind_name(fe, (*it)->w2.text, (*it)->w1.node, level);
    };
    if (table->buckets) {
        for (int bucket = 0; bucket < HASH_BUCKETS; ++bucket) bind_chain(table->buckets[bucket]);
    } else {
        bind_chain(table->short_chain);
    }
}

// scope_stack has MAX_SCOPE_LEVEL + 1 slots, so level 256 is the last usable one; at 257 the fatal
// report ends the run before the write.
void enter_level(FrontEnd& fe, ScopeTable* table) {
    ++fe.scope_level;
    if (fe.scope_level > MAX_SCOPE_LEVEL) {
        report_message(fe.diag, msg::TOO_MANY_SCOPES, msg::TOO_MANY_SCOPES_TEXT, nullptr);
    }
    fe.scope_stack[fe.scope_level] = table;
    ++table->stack_count;
    table->stack_level = fe.scope_level;
    bind_entries(fe, table, fe.scope_level);
}

// A name bound twice at this level is recorded twice, and both of its bindings are at the front,
// so each record pops one. A table that still sits at a lower level gets the highest of those
// levels as its new stack_level.
void leave_level(FrontEnd& fe, int level) {
    // Deeper levels are gone, so this level's bindings head their lists.
    for (const char* name : fe.level_bindings[level]) {
        ScopeBinding*& front = header_of(name).visible;
        ScopeBinding* binding = front;
        front = binding->next;
        binding->next = fe.free_bindings;
        fe.free_bindings = binding;
    }
    fe.level_bindings[level].clear();
    ScopeTable* table = fe.scope_stack[level];
    if (--table->stack_count == 0) {
        table->stack_level = -1;
        return;
    }
    for (int below = level - 1; below >= 0; --below) {
        if (fe.scope_stack[below] == table) {
            table->stack_level = below;
            return;
        }
    }
}

}  // namespace

// open_scope always creates a new table; push_scope puts back an existing one, for instance one
// returned by close_scope, and its entries get bindings again.
void open_scope(FrontEnd& fe) { enter_level(fe, new_scope_table(fe)); }

void push_scope(FrontEnd& fe, ScopeTable* table) { enter_level(fe, table); }

// The file scope at level 0 is never popped. The table returned stays alive in scope_tables.
ScopeTable* close_scope(FrontEnd& fe) {
    if (fe.scope_level <= 0) return nullptr;
    ScopeTable* table = fe.scope_stack[fe.scope_level];
    leave_level(fe, fe.scope_level);
    --fe.scope_level;
    return table;
}

ScopeTable* current_scope(FrontEnd& fe) { return fe.scope_stack[fe.scope_level]; }

// An entry made while the table is off the stack only goes into its chain, and bind_entries binds
// it when the table is pushed. A table on several levels binds the name at each of them.
void declare_name(FrontEnd& fe, ScopeTable* table, SyntaxNode* node) {
    SyntaxNode* entry = new_node(fe);
    entry->kind = NODE_SCOPE_ENTRY;
    entry->loc = node->loc;
    entry->w1.node = node;
    entry->w2.text = node_name(node);
    // Example: the first eight entries go onto short_chain; on the ninth call entry_count is 8, so
    // those eight move into buckets before the new entry is placed.
    if (!table->buckets && table->entry_count >= SHORT_SCOPE_ENTRIES) give_buckets(fe, table);
    SyntaxNode*& head = chain_head(table, node_name_bucket(node));
    entry->w0.node = head;
    head = entry;
    ++table->entry_count;
    ++header_of(node_name(node)).scope_entries;
    if (table->stack_count == 1) {
        bind_name(fe, node_name(node), node, table->stack_level);
    } else if (table->stack_count > 1) {
        for (int level = 0; level <= fe.scope_level; ++level) {
            if (fe.scope_stack[level] == table) bind_name(fe, node_name(node), node, level);
        }
    }
}

// A table on the stack once answers from the binding list: bindings deeper than its level come
// first and are passed over, and at its level the newest binding of a matching class wins. A table
// that is off the stack, or on it more than once, walks its chain instead.
SyntaxNode* find_in_scope(const ScopeTable* table, NamePair name, uint8_t class_mask) {
    if (!table || !name.text || header_of(name.text).scope_entries == 0) return nullptr;
    if (table->stack_count == 1) {
        // On the stack once: its entries for the name are the bindings of its level.
        const int32_t level = table->stack_level;
        for (const ScopeBinding* b = header_of(name.text).visible; b && b->level >= level; b = b->next) {
            if (b->level == level && (b->declared->tag & class_mask) != 0) return b->declared;
        }
        return nullptr;
    }
    SyntaxNode* head = table->buckets ? table->buckets[name.bucket & 0xFFFF] : table->short_chain;
    for (SyntaxNode* entry = head; entry; entry = entry->w0.node) {
        // Texts are interned, so comparing references is enough.
        if (entry->w2.text != name.text) continue;
        SyntaxNode* declared = entry->w1.node;
        if ((declared->tag & class_mask) != 0) return declared;
    }
    return nullptr;
}

SyntaxNode* find_in_scope(const ScopeTable* table, const SyntaxNode* named, uint8_t class_mask) {
    return find_in_scope(table, NamePair{node_name(named), node_name_bucket(named)}, class_mask);
}

namespace {

// Ordinary names and tags share one list per name, and the class mask separates them; the first
// match is the innermost and newest.
SyntaxNode* lookup_in_levels(NamePair name, uint8_t class_mask) {
    if (!name.text) return nullptr;
    for (const ScopeBinding* b = header_of(name.text).visible; b; b = b->next) {
        if ((b->declared->tag & class_mask) != 0) return b->declared;
    }
    return nullptr;
}

}  // namespace

// The front end goes unused: bindings hang off the name headers.
SyntaxNode* lookup_visible(const FrontEnd&, NamePair name) { return lookup_in_levels(name, NS_ORDINARY); }

SyntaxNode* lookup_tag(const FrontEnd&, NamePair name) { return lookup_in_levels(name, NS_TAGS); }

void add_function(FrontEnd& fe, SyntaxNode* declarator_cell) {
    // A fatal report, so the table never exceeds MAX_FUNCTIONS entries.
    if (fe.function_table.size() >= MAX_FUNCTIONS) {
        report_message(fe.diag, TOO_MANY_FUNCTIONS, "%s", nullptr, TOO_MANY_FUNCTIONS_TEXT);
    }
    fe.function_table.push_back(declarator_cell);
}

// The file scope is made only on the first call and keeps its buckets from the start. Its stack
// fields are set directly, since it is empty and needs no bindings.
void start_front_end(FrontEnd& fe, const std::string& input_path) {
    fe.token_location = SourceLocation{};
    fe.scope_level = 0;
    if (!fe.scope_stack[0]) {
        ScopeTable* file_scope = new_scope_table(fe);
        give_buckets(fe, file_scope);
        file_scope->stack_count = 1;
        file_scope->stack_level = 0;
        fe.scope_stack[0] = file_scope;
    }
    fe.token_location.file_index = register_file(fe, input_path.c_str());
    FrontEnd* owner = &fe;
    // The lambda keeps a pointer to fe, which is why the destructor clears diag.file_name.
    fe.diag.file_name = [owner](int32_t index) { return file_name(*owner, index); };
}

SyntaxNode* make_root_node(FrontEnd& fe) {
    SyntaxNode* root = new_node(fe);
    root->kind = NODE_BLOCK;
    root->w0.node = fe.current_externals.head;
    root->loc = fe.token_location;
    root->loc.first_line = 0;
    root->loc.first_column = 1;
    fe.syntax_root = root;
    return root;
}

}  // namespace tarnwick
