// The C header front end: the per-run state record and its entry points.
//
// A run makes one FrontEnd, calls start_front_end, then parse_input, then
// make_root_node; the model pass (model/api_model.h) reads syntax_root and
// function_table. Tests
// make as many FrontEnds as they like. Everything the front end allocates
// (nodes, interned names, scope tables, texts) lives as long as its FrontEnd,
// so node and text references stay valid until the record is destroyed.
//
// Fatal conditions (out of memory, too many scopes, files or functions) are
// reported through report_message and end the run by throwing RunEnded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "frontend/syntax.h"
#include "frontend/tree.h"

namespace tarnwick {

constexpr int NODES_PER_BLOCK = 1024;
constexpr int HASH_BUCKETS = 211;
constexpr int MAX_SCOPE_LEVEL = 256;
constexpr int MAX_FILES = 512;
constexpr size_t MAX_FUNCTIONS = 65536;

// The one fatal message of the front end that the catalogue does not name:
// more function declarations than function_table holds.
constexpr int TOO_MANY_FUNCTIONS = 4005;
inline constexpr const char* TOO_MANY_FUNCTIONS_TEXT = "too many function declarations (at most 65536)";

// The symbols of one scope: chains of NODE_SCOPE_ENTRY nodes (w0 next
// entry, w1 the declared node, w2 its name text), newest first. Most scopes
// are the parameter lists of prototypes with a handful of names, so a table
// keeps one short chain until it grows past SHORT_SCOPE_ENTRIES and only then
// gets its HASH_BUCKETS bucket heads (the file scope has them from the start).
constexpr int32_t SHORT_SCOPE_ENTRIES = 8;
struct ScopeTable {
    SyntaxNode** buckets = nullptr;
    SyntaxNode* short_chain = nullptr;
    int32_t entry_count = 0;
    // Where the table stands on scope_stack: how many levels hold it and the
    // innermost of them (-1 when none).
    int32_t stack_count = 0;
    int32_t stack_level = -1;
};

// One declaration of a name in a table that is on scope_stack. Each interned
// name heads a list of these, innermost level first and, within a level, the
// most recent first, so that a lookup reads the front of one list instead of
// walking a bucket chain per level.
struct ScopeBinding {
    SyntaxNode* declared;
    ScopeBinding* next;
    int32_t level;
};

struct ScannerState;  // frontend/scanner.h

// Everything one parse builds and needs. Not copyable: nodes point into it.
struct FrontEnd {
    FrontEnd(Diagnostics& diag, const RunSettings& settings);
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    Diagnostics& diag;
    const RunSettings& settings;

    // Node pool: blocks of NODES_PER_BLOCK nodes, cut from large zeroed
    // chunks. free_nodes is the next node handed out: released nodes are
    // linked through w0 in front of the newest block's unused nodes, which are
    // still zero and follow each other in address order without links.
    std::vector<SyntaxNode*> node_blocks;
    SyntaxNode* free_nodes = nullptr;
    SyntaxNode* unused_nodes = nullptr;  // first unused node of the newest block; null when none is left
    SyntaxNode* unused_end = nullptr;
    struct NodeChunk {
        void* memory;
        size_t bytes;
        bool from_heap;  // else from the platform's pool memory
    };
    std::vector<NodeChunk> node_chunks;
    size_t chunk_blocks_left = 0;

    // Copies of texts (names, strings, pragma and declspec texts); never moved.
    std::vector<std::unique_ptr<char[]>> text_blocks;
    char* text_next = nullptr;
    size_t text_room = 0;

    // Interned identifier texts (compare the references): an open-addressing
    // table of full hashes and texts, a power of two in size.
    struct NameSlot {
        uint32_t hash;
        const char* text;
    };
    std::vector<NameSlot> name_slots;
    size_t name_count = 0;

    // scope_stack[0] is the file scope; scope_level the innermost open level.
    std::deque<ScopeTable> scope_tables;
    std::vector<std::unique_ptr<SyntaxNode*[]>> scope_buckets;
    ScopeTable* scope_stack[MAX_SCOPE_LEVEL + 1] = {};
    int scope_level = 0;

    // The bindings of the names declared in the tables on scope_stack: per
    // level, the names that got one there (undone when the level closes),
    // and the pool the bindings come from.
    std::vector<const char*> level_bindings[MAX_SCOPE_LEVEL + 1];
    std::vector<std::unique_ptr<ScopeBinding[]>> binding_blocks;
    ScopeBinding* free_bindings = nullptr;

    // Source file names with their index, by their ASCII lower-case form.
    std::unordered_map<std::string, int32_t> file_index_by_name;

    // Source file names; index 0 is the preprocessed input.
    std::vector<std::string> file_table;

    // LIST_DECLARATORS cells of every declared function, in declaration order.
    std::vector<SyntaxNode*> function_table;

    // The scanner's current token: position, and value in six words.
    SourceLocation token_location;
    NodeWord token_value[6] = {};

    // "#pragma pack": the packing in effect (0: the compiler's default) and
    // the pushed entries with their labels.
    struct PackEntry {
        std::string label;
        int32_t packing;
    };
    int32_t packing = 0;
    std::vector<PackEntry> pack_stack;

    // External declarations parsed so far, and the root made from them.
    NodeList current_externals = {nullptr, nullptr};
    SyntaxNode* syntax_root = nullptr;

    std::unique_ptr<ScannerState> scanner;

    // Nesting depth of each operator node the parser made (nested_expression).
    std::unordered_map<const SyntaxNode*, int32_t> expression_depth;

    size_t function_count() const { return function_table.size(); }
};

// --- Pipeline entry points ---------------------------------------------------

// Clears the token location, registers input_path as file 0, makes it the
// current file, installs the file scope at level 0, and points
// diag.file_name at the file table.
void start_front_end(FrontEnd& fe, const std::string& input_path);

// Parses the whole input. Returns 0 when it was accepted, 1 after a syntax
// error, 2 when the parser's stacks were exhausted. Error messages of
// declarations do not change the result: look at diag.error_count. The stream
// is read as the text-mode stream of the host's C library would deliver it on
// Windows (a carriage return before a line feed is dropped). Needs
// start_front_end first.
int parse_input(FrontEnd& fe, std::FILE* input);
int parse_text(FrontEnd& fe, const std::string& text);

// Wraps current_externals in the root NODE_BLOCK, stores it in syntax_root
// and returns it.
SyntaxNode* make_root_node(FrontEnd& fe);

// --- Nodes, names, files -----------------------------------------------------

SyntaxNode* new_node(FrontEnd& fe);                // all fields zero
void release_node(FrontEnd& fe, SyntaxNode* node); // must no longer be referenced
SyntaxNode* new_node(FrontEnd& fe, int32_t kind, const SourceLocation& loc);

// A zero-terminated copy that lives as long as fe (length bytes, which may
// include zero bytes, then a terminating zero).
const char* copy_text(FrontEnd& fe, const char* text, size_t length);

// Names handed to the functions below (lookups, declare_name) must be
// interned: the name table keeps bookkeeping beside each interned text.
uint32_t name_hash(const char* text, size_t length);
NamePair intern_name(FrontEnd& fe, const char* text, size_t length);
NamePair intern_name(FrontEnd& fe, const std::string& text);
// True when the text was interned already: after a parse, when it occurs as
// an identifier anywhere in the input.
bool is_interned(const FrontEnd& fe, const std::string& text);

// Index of the file name (ASCII case-insensitive match), adding it when new.
int32_t register_file(FrontEnd& fe, const char* name);
// The name of file `index`, or null outside the table.
const char* file_name(const FrontEnd& fe, int32_t index);

// --- Scopes ------------------------------------------------------------------

void open_scope(FrontEnd& fe);
void push_scope(FrontEnd& fe, ScopeTable* table);
ScopeTable* close_scope(FrontEnd& fe);  // none (null) at level 0
ScopeTable* current_scope(FrontEnd& fe);

// Enters a named node at the head of its bucket's chain.
void declare_name(FrontEnd& fe, ScopeTable* table, SyntaxNode* node);
// The declared node of the first entry in `table` with the node's name whose
// name class shares a bit with class_mask, or null.
SyntaxNode* find_in_scope(const ScopeTable* table, const SyntaxNode* named, uint8_t class_mask);
SyntaxNode* find_in_scope(const ScopeTable* table, NamePair name, uint8_t class_mask);
// Innermost visible declaration of the name among ordinary names resp. tags.
SyntaxNode* lookup_visible(const FrontEnd& fe, NamePair name);
SyntaxNode* lookup_tag(const FrontEnd& fe, NamePair name);

// Appends a LIST_DECLARATORS cell to function_table (fatal TOO_MANY_FUNCTIONS
// beyond MAX_FUNCTIONS).
void add_function(FrontEnd& fe, SyntaxNode* declarator_cell);

}  // namespace tarnwick
