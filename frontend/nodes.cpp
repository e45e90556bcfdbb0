// Node pool, text copies, interned names, file table, scopes and the
// function table of one front-end run.
#include <cstring>
#include <new>
#include <string>

#include "frontend/frontend.h"
#include "frontend/scanner.h"

namespace tarnwick {

namespace {

constexpr size_t TEXT_BLOCK_BYTES = 64 * 1024;

[[noreturn]] void out_of_memory(FrontEnd& fe) {
    report_message(fe.diag, msg::OUT_OF_MEMORY, msg::OUT_OF_MEMORY_TEXT, nullptr);
    throw RunEnded{EXIT_FATAL};  // not reached: the reporter ends the run
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name_ignoring_case(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

FrontEnd::FrontEnd(Diagnostics& diag_, const RunSettings& settings_) : diag(diag_), settings(settings_) {}

// The reporter must not ask a destroyed front end for file names.
FrontEnd::~FrontEnd() { diag.file_name = nullptr; }

SyntaxNode* new_node(FrontEnd& fe) {
    if (!fe.free_nodes) {
        SyntaxNode* block = nullptr;
        try {
            fe.node_blocks.emplace_back(new SyntaxNode[NODES_PER_BLOCK]);
            block = fe.node_blocks.back().get();
        } catch (const std::bad_alloc&) {
            out_of_memory(fe);
        }
        for (int i = NODES_PER_BLOCK - 1; i >= 0; --i) {
            block[i].w0.node = fe.free_nodes;
            fe.free_nodes = &block[i];
        }
    }
    SyntaxNode* node = fe.free_nodes;
    fe.free_nodes = node->w0.node;
    std::memset(static_cast<void*>(node), 0, sizeof(SyntaxNode));
    return node;
}

SyntaxNode* new_node(FrontEnd& fe, int32_t kind, const SourceLocation& loc) {
    SyntaxNode* node = new_node(fe);
    node->kind = kind;
    node->loc = loc;
    return node;
}

void release_node(FrontEnd& fe, SyntaxNode* node) {
    fe.expression_depth.erase(node);
    node->w0.node = fe.free_nodes;
    fe.free_nodes = node;
}

const char* copy_text(FrontEnd& fe, const char* text, size_t length) {
    if (length + 1 > fe.text_room) {
        size_t size = length + 1 > TEXT_BLOCK_BYTES ? length + 1 : TEXT_BLOCK_BYTES;
        try {
            fe.text_blocks.emplace_back(new char[size]);
        } catch (const std::bad_alloc&) {
            out_of_memory(fe);
        }
        fe.text_next = fe.text_blocks.back().get();
        fe.text_room = size;
    }
    char* copy = fe.text_next;
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    fe.text_next += length + 1;
    fe.text_room -= length + 1;
    return copy;
}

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

// Every interned text is preceded by its full hash and the number of scope
// entries ever made for it, so that interning compares hashes before bytes
// and lookups of a name that was never declared need not walk any chain.
struct NameHeader {
    uint32_t hash;
    uint32_t scope_entries;
};

NameHeader read_header(const char* interned) {
    NameHeader header;
    std::memcpy(&header, interned - sizeof header, sizeof header);
    return header;
}

void write_header(const char* interned, const NameHeader& header) {
    std::memcpy(const_cast<char*>(interned) - sizeof header, &header, sizeof header);
}

}  // namespace

NamePair intern_name(FrontEnd& fe, const char* text, size_t length) {
    const uint32_t hash = name_hash(text, length);
    const intptr_t bucket = static_cast<intptr_t>(hash % HASH_BUCKETS);
    std::vector<const char*>& chain = fe.name_buckets[bucket];
    for (const char* stored : chain) {
        if (read_header(stored).hash == hash && std::strncmp(stored, text, length) == 0 && stored[length] == '\0') {
            return {stored, bucket};
        }
    }
    std::string record(sizeof(NameHeader), '\0');
    record.append(text, length);
    const char* stored = copy_text(fe, record.data(), record.size()) + sizeof(NameHeader);
    write_header(stored, NameHeader{hash, 0});
    chain.push_back(stored);
    return {stored, bucket};
}

NamePair intern_name(FrontEnd& fe, const std::string& text) { return intern_name(fe, text.data(), text.size()); }

bool is_interned(const FrontEnd& fe, const std::string& text) {
    const uint32_t hash = name_hash(text.data(), text.size());
    for (const char* stored : fe.name_buckets[hash % HASH_BUCKETS]) {
        if (read_header(stored).hash == hash && text == stored) return true;
    }
    return false;
}

int32_t register_file(FrontEnd& fe, const char* name) {
    for (size_t i = 0; i < fe.file_table.size(); ++i) {
        if (same_name_ignoring_case(fe.file_table[i], name)) return static_cast<int32_t>(i);
    }
    if (fe.file_table.size() >= static_cast<size_t>(MAX_FILES)) {
        report_message(fe.diag, msg::TOO_MANY_FILES, msg::TOO_MANY_FILES_TEXT, nullptr);
    }
    try {
        fe.file_table.emplace_back(name);
    } catch (const std::bad_alloc&) {
        out_of_memory(fe);
    }
    return static_cast<int32_t>(fe.file_table.size() - 1);
}

const char* file_name(const FrontEnd& fe, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= fe.file_table.size()) return nullptr;
    return fe.file_table[static_cast<size_t>(index)].c_str();
}

namespace {

ScopeTable* new_scope_table(FrontEnd& fe) {
    try {
        fe.scope_tables.emplace_back();
    } catch (const std::bad_alloc&) {
        out_of_memory(fe);
    }
    ScopeTable* table = &fe.scope_tables.back();
    std::memset(table->buckets, 0, sizeof table->buckets);
    return table;
}

void enter_level(FrontEnd& fe, ScopeTable* table) {
    ++fe.scope_level;
    if (fe.scope_level > MAX_SCOPE_LEVEL) {
        report_message(fe.diag, msg::TOO_MANY_SCOPES, msg::TOO_MANY_SCOPES_TEXT, nullptr);
    }
    fe.scope_stack[fe.scope_level] = table;
}

}  // namespace

void open_scope(FrontEnd& fe) { enter_level(fe, new_scope_table(fe)); }

void push_scope(FrontEnd& fe, ScopeTable* table) { enter_level(fe, table); }

ScopeTable* close_scope(FrontEnd& fe) {
    if (fe.scope_level <= 0) return nullptr;
    ScopeTable* table = fe.scope_stack[fe.scope_level];
    --fe.scope_level;
    return table;
}

ScopeTable* current_scope(FrontEnd& fe) { return fe.scope_stack[fe.scope_level]; }

void declare_name(FrontEnd& fe, ScopeTable* table, SyntaxNode* node) {
    SyntaxNode* entry = new_node(fe);
    entry->kind = NODE_SCOPE_ENTRY;
    entry->loc = node->loc;
    entry->w1.node = node;
    entry->w2.text = node_name(node);
    SyntaxNode*& head = table->buckets[node_name_bucket(node)];
    entry->w0.node = head;
    head = entry;
    NameHeader header = read_header(node_name(node));
    ++header.scope_entries;
    write_header(node_name(node), header);
}

SyntaxNode* find_in_scope(const ScopeTable* table, NamePair name, uint8_t class_mask) {
    if (!table || !name.text || read_header(name.text).scope_entries == 0) return nullptr;
    for (SyntaxNode* entry = table->buckets[name.bucket & 0xFFFF]; entry; entry = entry->w0.node) {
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

SyntaxNode* lookup_in_levels(const FrontEnd& fe, NamePair name, uint8_t class_mask) {
    for (int level = fe.scope_level; level >= 0; --level) {
        if (SyntaxNode* found = find_in_scope(fe.scope_stack[level], name, class_mask)) return found;
    }
    return nullptr;
}

}  // namespace

SyntaxNode* lookup_visible(const FrontEnd& fe, NamePair name) { return lookup_in_levels(fe, name, NS_ORDINARY); }

SyntaxNode* lookup_tag(const FrontEnd& fe, NamePair name) { return lookup_in_levels(fe, name, NS_TAGS); }

void add_function(FrontEnd& fe, SyntaxNode* declarator_cell) {
    if (fe.function_table.size() >= MAX_FUNCTIONS) {
        report_message(fe.diag, TOO_MANY_FUNCTIONS, "%s", nullptr, TOO_MANY_FUNCTIONS_TEXT);
    }
    fe.function_table.push_back(declarator_cell);
}

void start_front_end(FrontEnd& fe, const std::string& input_path) {
    fe.token_location = SourceLocation{};
    fe.scope_level = 0;
    if (!fe.scope_stack[0]) fe.scope_stack[0] = new_scope_table(fe);
    fe.token_location.file_index = register_file(fe, input_path.c_str());
    FrontEnd* owner = &fe;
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
