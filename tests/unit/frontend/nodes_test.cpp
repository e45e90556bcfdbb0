/*
 * Exercises the front end's bookkeeping: the node pool, name interning and hashing, the file
 * table, scope tables with their name spaces and lookups, the function table and the root node.
 * Tests allocate and release nodes to see reuse order and zeroing, declare names into current,
 * outer and reopened scope tables and look them up, and drive each fixed-size table to its limit,
 * where exit_code_of yields the fatal exit code and printed() returns the message.
 */
#include <algorithm>
#include <cstring>

#include "unit/frontend/frontend_fixture.h"

namespace tarnwick::test {
namespace {

using NodesTest = FrontEndTest;

TEST_F(NodesTest, PoolHandsOutAWholeBlockBeforeTheNextAndReusesReleasedNodes) {
    SyntaxNode* first = new_node(fe);
    size_t blocks = fe.node_blocks.size();
    // With first as the block's first node, NODES_PER_BLOCK - 1 more fill the block without a new
    // one; the next allocation adds a block.
    for (int i = 1; i < NODES_PER_BLOCK; ++i) new_node(fe);
    EXPECT_EQ(fe.node_blocks.size(), blocks);
    new_node(fe);
    EXPECT_EQ(fe.node_blocks.size(), blocks + 1);

    first->kind = NODE_NAME;
    // Dirtying the kind, payload and location first shows that reuse clears them rather than
    // finding them already zero.
    std::memset(node_payload(first), 0x5a, NODE_PAYLOAD_BYTES);
    first->loc.first_line = 5;
    release_node(fe, first);
    SyntaxNode* again = new_node(fe);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->kind, 0);
    const auto* payload = static_cast<const unsigned char*>(node_payload(again));
    EXPECT_TRUE(std::all_of(payload, payload + NODE_PAYLOAD_BYTES, [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(again->loc.first_line, 0);
}

TEST_F(NodesTest, InternedNamesAreComparedByReference) {
    NamePair a = name("Alpha");
    NamePair b = intern_name(fe, std::string("Alpha"));
    NamePair lower = name("alpha");
    EXPECT_EQ(a.text, b.text);
    EXPECT_NE(a.text, lower.text);
    // Equal texts give the same pointer while case counts, and the bucket is the name's hash
    // modulo HASH_BUCKETS.
    EXPECT_EQ(a.bucket, static_cast<intptr_t>(name_hash("Alpha", 5) % HASH_BUCKETS));
}

TEST_F(NodesTest, NameHashFollowsTheClassicElfHash) {
    EXPECT_EQ(name_hash("", 0), 0u);
    EXPECT_EQ(name_hash("a", 1), 97u);
    // 97 * 16 + 98 = 1650: each byte is added after a 4-bit shift.
    EXPECT_EQ(name_hash("ab", 2), 97u * 16 + 98);
    // Long names fold the top nibble back in.
    const char* text = "abcdefghij";
    uint32_t h = 0;
    for (const char* p = text; *p; ++p) {
        h = (h << 4) + static_cast<uint32_t>(*p);
        uint32_t g = h & 0xF0000000u;
        // XOR with g clears exactly the top nibble that was folded down, the same as masking with
        // ~g.
        if (g) h = h ^ (g >> 24) ^ g;
    }
    EXPECT_EQ(name_hash(text, 10), h);
    // Bytes above 127 count as negative values.
    const char high[] = {static_cast<char>(0xE9), 0};
    // 0xE9 as a signed char is -23, so h = 0xFFFFFFE9; g = 0xF0000000, h ^ 0xF0 = 0xFFFFFF19, and
    // clearing the top nibble gives 0x0FFFFF19.
    EXPECT_EQ(name_hash(high, 1), 0x0FFFFF19u);  // 0xFFFFFFE9 with the top nibble folded
}

TEST_F(NodesTest, FileNamesMatchIgnoringCaseAndTheTableHoldsFiveHundredTwelve) {
    EXPECT_EQ(fe.file_table.size(), 1u);
    EXPECT_STREQ(file_name(fe, 0), "input.i");
    EXPECT_EQ(register_file(fe, "C:\\Sdk\\A.h"), 1);
    EXPECT_EQ(register_file(fe, "c:\\sdk\\a.H"), 1);
    // Indexes 2 to 511 fill the table to MAX_FILES, 512 entries; F511 then matches f511 ignoring
    // case instead of needing a new slot.
    for (int i = 2; i < MAX_FILES; ++i) register_file(fe, ("f" + std::to_string(i)).c_str());
    EXPECT_EQ(fe.file_table.size(), 512u);
    EXPECT_EQ(register_file(fe, "F511"), 511);
    EXPECT_EQ(exit_code_of([&] { register_file(fe, "one too many"); }), EXIT_FATAL);
    EXPECT_EQ(printed(), "Fatal F4006: too many files, exiting program!\nWrapper Error");
}

TEST_F(NodesTest, ReporterPrintsNamesFromTheFileTable) {
    register_file(fe, "mylib.h");
    SourceLocation at;
    at.first_line = 3;
    at.first_column = 4;
    at.file_index = 1;
    report_message(diag, 3105, "x", &at);
    at.file_index = 0;
    report_message(diag, 3105, "y", &at);
    at.file_index = 7;
    report_message(diag, 3105, "z", &at);
    // Index 0 and the unregistered index 7 both print -, so only index 1 shows a name here.
    EXPECT_EQ(printed(),
              "Error E3105 in file mylib.h at line 3, column 4: x\n"
              "Error E3105 in file - at line 3, column 4: y\n"
              "Error E3105 in file - at line 3, column 4: z\n");
}

TEST_F(NodesTest, TwoHundredFiftySixNestedScopesAreAcceptedAndOneMoreIsFatal) {
    for (int i = 0; i < MAX_SCOPE_LEVEL; ++i) open_scope(fe);
    // MAX_SCOPE_LEVEL opens above file level reach level 256; the next is fatal.
    EXPECT_EQ(fe.scope_level, 256);
    EXPECT_EQ(exit_code_of([&] { open_scope(fe); }), EXIT_FATAL);
    EXPECT_EQ(printed(), "Fatal F4002: too many nested scopes, exiting program!\nWrapper Error");
}

TEST_F(NodesTest, CloseScopeAtFileLevelChangesNothing) {
    // At file level close_scope returns null and keeps level 0; a closed table can be pushed back,
    // restoring level 1.
    EXPECT_EQ(close_scope(fe), nullptr);
    EXPECT_EQ(fe.scope_level, 0);
    open_scope(fe);
    ScopeTable* inner = current_scope(fe);
    EXPECT_EQ(close_scope(fe), inner);
    push_scope(fe, inner);
    EXPECT_EQ(current_scope(fe), inner);
    EXPECT_EQ(fe.scope_level, 1);
}

TEST_F(NodesTest, LookupsSearchInnermostFirstAndKeepNameSpacesApart) {
    SyntaxNode* outer = new_node(fe);
    outer->kind = NODE_DECLARATOR;
    outer->tag = NAME_TYPEDEF;
    set_node_name(outer, name("T"));
    declare_name(fe, current_scope(fe), outer);
    SyntaxNode* tag = new_node(fe);
    tag->kind = NODE_STRUCT;
    tag->tag = TAG_STRUCT;
    set_node_name(tag, name("T"));
    declare_name(fe, current_scope(fe), tag);

    // A typedef and a structure tag named T coexist because ordinary names and tags are kept
    // apart.
    EXPECT_EQ(lookup_visible(fe, name("T")), outer);
    EXPECT_EQ(lookup_tag(fe, name("T")), tag);

    open_scope(fe);
    SyntaxNode* inner = new_node(fe);
    inner->kind = NODE_DECLARATOR;
    inner->tag = NAME_OBJECT;
    set_node_name(inner, name("T"));
    declare_name(fe, current_scope(fe), inner);
    // The inner object hides the outer typedef in the ordinary space but not the tag, and the
    // inner table holds no tag T.
    EXPECT_EQ(lookup_visible(fe, name("T")), inner);
    EXPECT_EQ(lookup_tag(fe, name("T")), tag);
    EXPECT_EQ(find_in_scope(current_scope(fe), inner, NS_TAGS), nullptr);
    close_scope(fe);
    EXPECT_EQ(lookup_visible(fe, name("T")), outer);
    EXPECT_EQ(lookup_visible(fe, name("U")), nullptr);
}

TEST_F(NodesTest, ReleasedNodesComeBackBeforeTheBlocksUnusedOnesWhichStayInAddressOrder) {
    SyntaxNode* a = new_node(fe);
    SyntaxNode* b = new_node(fe);
    EXPECT_EQ(b, a + 1);
    a->kind = NODE_NAME;
    b->tag = 7;
    release_node(fe, a);
    release_node(fe, b);
    // Released nodes come back last released first, each zeroed, before unused nodes, which
    // continue at b + 1.
    EXPECT_EQ(new_node(fe), b);
    EXPECT_EQ(b->tag, 0);
    EXPECT_EQ(new_node(fe), a);
    EXPECT_EQ(a->kind, 0);
    SyntaxNode* c = new_node(fe);
    EXPECT_EQ(c, b + 1);
    // A node released when its block is used up comes back before a new block.
    for (SyntaxNode* last = c; last != fe.node_blocks.back() + NODES_PER_BLOCK - 1;) last = new_node(fe);
    size_t blocks = fe.node_blocks.size();
    release_node(fe, c);
    // A released node is reused before a block is added; only the next allocation adds one and
    // returns its first node.
    EXPECT_EQ(new_node(fe), c);
    EXPECT_EQ(fe.node_blocks.size(), blocks);
    SyntaxNode* next_block = new_node(fe);
    EXPECT_EQ(fe.node_blocks.size(), blocks + 1);
    EXPECT_EQ(next_block, fe.node_blocks.back());
}

TEST_F(NodesTest, ManyNamesKeepTheirInternedTexts) {
    std::vector<const char*> texts;
    for (int i = 0; i < 20000; ++i) texts.push_back(name(("n" + std::to_string(i)).c_str()).text);
    // Interned texts keep their addresses while the table grows to 20000 names; every 997th is
    // checked.
    for (int i = 0; i < 20000; i += 997) EXPECT_EQ(name(("n" + std::to_string(i)).c_str()).text, texts[i]);
    EXPECT_TRUE(is_interned(fe, "n19999"));
    EXPECT_FALSE(is_interned(fe, "n20000"));
}

// A named node of the given class, declared in `table`.
SyntaxNode* declared(FrontEnd& fe, ScopeTable* table, uint8_t name_class, const char* text) {
    SyntaxNode* node = new_node(fe);
    // Classes carrying the NS_TAGS bit make a structure node, the rest a declarator.
    node->kind = name_class & NS_TAGS ? NODE_STRUCT : NODE_DECLARATOR;
    node->tag = name_class;
    set_node_name(node, intern_name(fe, std::string(text)));
    declare_name(fe, table, node);
    return node;
}

TEST_F(NodesTest, NamesDeclaredInOuterLevelsAndPushedTablesAreVisibleInLevelOrder) {
    ScopeTable* file = current_scope(fe);
    open_scope(fe);
    ScopeTable* function = current_scope(fe);
    open_scope(fe);
    SyntaxNode* inner = declared(fe, current_scope(fe), NAME_OBJECT, "v");
    // Entered below the innermost level while it is open: hidden by it.
    SyntaxNode* outer = declared(fe, file, NAME_FUNCTION, "v");
    SyntaxNode* label = declared(fe, function, NAME_LABEL, "v");
    EXPECT_EQ(lookup_visible(fe, name("v")), inner);
    EXPECT_EQ(find_in_scope(file, outer, NS_ORDINARY), outer);
    EXPECT_EQ(find_in_scope(function, label, NS_LABELS), label);
    // The label lives in the labels space, so an ordinary search of the same table misses it.
    EXPECT_EQ(find_in_scope(function, label, NS_ORDINARY), nullptr);
    ScopeTable* block = close_scope(fe);
    // With the inner level closed, the ordinary search passes the function level, which holds only
    // the label, and reaches the file's v.
    EXPECT_EQ(lookup_visible(fe, name("v")), outer);
    close_scope(fe);
    EXPECT_EQ(find_in_scope(function, label, NS_LABELS), label);

    // A closed table pushed again shows its entries, the latest first, also
    // those entered while it was closed; pushed twice, the inner copy counts.
    SyntaxNode* later = declared(fe, block, NAME_TYPEDEF, "v");
    push_scope(fe, block);
    EXPECT_EQ(lookup_visible(fe, name("v")), later);
    open_scope(fe);
    declared(fe, current_scope(fe), NAME_OBJECT, "v");
    push_scope(fe, block);
    // The block pushed again above the new object is innermost, so its typedef wins.
    EXPECT_EQ(lookup_visible(fe, name("v")), later);
    SyntaxNode* twice = declared(fe, block, NAME_ENUMERATOR, "v");
    // An entry added to a pushed table is visible at once.
    EXPECT_EQ(lookup_visible(fe, name("v")), twice);
    EXPECT_EQ(find_in_scope(block, twice, NS_ORDINARY), twice);
    close_scope(fe);
    close_scope(fe);
    // After closing the inner copy and the object's level, the first push of the same table still
    // shows twice.
    EXPECT_EQ(lookup_visible(fe, name("v")), twice);
    close_scope(fe);
    EXPECT_EQ(lookup_visible(fe, name("v")), outer);
    // find_in_scope matches the name of the node it is given, so searching with inner finds the
    // latest v, twice.
    EXPECT_EQ(find_in_scope(block, inner, NS_ORDINARY), twice);
}

TEST_F(NodesTest, AScopeThatOutgrowsItsShortChainStillFindsTheLatestEntry) {
    open_scope(fe);
    ScopeTable* members = current_scope(fe);
    std::vector<SyntaxNode*> first;
    for (int i = 0; i < 3 * SHORT_SCOPE_ENTRIES; ++i) first.push_back(declared(fe, members, NAME_OBJECT, ("m" + std::to_string(i)).c_str()));
    SyntaxNode* again = declared(fe, members, NAME_TYPEDEF, "m0");
    close_scope(fe);
    // After more than 3 * SHORT_SCOPE_ENTRIES entries the redeclared m0 is still found as the
    // latest, and m5 is still found.
    EXPECT_EQ(find_in_scope(members, again, NS_ORDINARY), again);
    EXPECT_EQ(find_in_scope(members, first[5], NS_ORDINARY), first[5]);
    // A closed table is not searched by lookup_visible until pushed.
    EXPECT_EQ(lookup_visible(fe, name("m5")), nullptr);
    push_scope(fe, members);
    EXPECT_EQ(lookup_visible(fe, name("m0")), again);
    EXPECT_EQ(lookup_visible(fe, name("m5")), first[5]);
}

TEST_F(NodesTest, FunctionTableStopsWithAFatalMessageWhenFull) {
    SyntaxNode* cell = new_node(fe);
    for (size_t i = 0; i < MAX_FUNCTIONS; ++i) add_function(fe, cell);
    EXPECT_EQ(fe.function_count(), MAX_FUNCTIONS);
    EXPECT_EQ(exit_code_of([&] { add_function(fe, cell); }), EXIT_FATAL);
    EXPECT_EQ(printed(),
              "Fatal F4005: too many function declarations (at most 65536), exiting program!\nWrapper Error");
    // The fatal add leaves the count at MAX_FUNCTIONS.
    EXPECT_EQ(fe.function_count(), MAX_FUNCTIONS);
}

TEST_F(NodesTest, RootNodeWrapsTheExternalsAtTheScannersEndPosition) {
    ASSERT_EQ(parse("int a;\n#pragma once\n"), 0);
    SyntaxNode* root = make_root_node(fe);
    EXPECT_EQ(fe.syntax_root, root);
    EXPECT_EQ(root->kind, NODE_BLOCK);
    EXPECT_EQ(root->tag, 0);
    EXPECT_EQ(block_first(root), fe.current_externals.head);
    EXPECT_EQ(block_scope(root), nullptr);
    EXPECT_EQ(root->loc.first_line, 0);
    EXPECT_EQ(root->loc.first_column, 1);
    EXPECT_EQ(root->loc.last_line, 3);
    EXPECT_EQ(root->loc.last_column, 0);
}

TEST_F(NodesTest, StartFrontEndRegistersTheInputAsFileZero) {
    Diagnostics other_diag;
    FrontEnd other(other_diag, settings);
    start_front_end(other, "C:\\build\\Wrapper_lib\\Wrapper_idl\\lib.i");
    EXPECT_EQ(other.file_table.size(), 1u);
    EXPECT_EQ(other.token_location.file_index, 0);
    EXPECT_EQ(other.scope_level, 0);
    ASSERT_NE(other.scope_stack[0], nullptr);
    ASSERT_TRUE(other_diag.file_name);
    EXPECT_STREQ(other_diag.file_name(0), "C:\\build\\Wrapper_lib\\Wrapper_idl\\lib.i");
    // The diagnostics get a file name callback from the front end; an index beyond the one
    // registered file gives null.
    EXPECT_EQ(other_diag.file_name(1), nullptr);
}

}  // namespace
}  // namespace tarnwick::test
