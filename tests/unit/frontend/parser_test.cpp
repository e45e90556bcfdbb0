/*
 * Checks the front end's parser through the shared FrontEndTest fixture. Each test parses a short
 * C text and then checks one or more of three things: the return code, the printed diagnostics, or
 * the shape of the syntax tree read back through accessors such as declaration_specifiers and
 * list_element. The return codes seen here are 0 for success, 1 for a syntax error and 2 when the
 * parser's stacks run out. Several tests also check what the parser records while it reads: the
 * scopes of the file, parameter blocks and member blocks, the tag and ordinary lookups, and the
 * function table.
 */
#include "unit/frontend/frontend_fixture.h"

namespace tarnwick::test {
namespace {

using ParserTest = FrontEndTest;

// One input text paired with the exact diagnostic text it must print, newline included.
struct SyntaxErrorCase {
    const char* input;
    const char* printed;
};

TEST_F(ParserTest, SyntaxErrorsNameTheUnexpectedAndTheExpectedTokens) {
    const SyntaxErrorCase cases[] = {
        {"int f(int a b);",
         "Error E3201 in file - at line 1, column 14: syntax error, unexpected IDENTIFIER, expecting ')'\n"},
        {"int x = 1 y;",
         "Error E3201 in file - at line 1, column 12: syntax error, unexpected IDENTIFIER, expecting ',' or ';'\n"},
        {"int x = 1.5e;",
         "Error E3201 in file - at line 1, column 13: syntax error, unexpected IDENTIFIER, expecting ',' or ';'\n"},
        {"int x = y @ z;",
         "Error E3201 in file - at line 1, column 12: syntax error, unexpected $undefined, expecting ',' or ';'\n"},
        {"@", "Error E3201 in file - at line 1, column 2: syntax error, unexpected $undefined\n"},
        {"int x = 0x1LLL;",
         "Error E3101 in file - at line 1, column 10: illegal integer constant\n"
         "Error E3201 in file - at line 1, column 10: syntax error, unexpected ERROR\n"},
        {"", "Error E3201 in file - at line 1, column 1: syntax error, unexpected $end\n"},
        // A calling convention inside parentheses stands before a "*".
        {"int (__stdcall)(void);", "Error E3201 in file - at line 1, column 16: syntax error, unexpected ')'\n"},
        {"int (* __stdcall __cdecl)(void);",
         "Error E3201 in file - at line 1, column 26: syntax error, unexpected ')', expecting TYPE_IDENT or "
         "IDENTIFIER or '(' before a calling convention or '('\n"},
        {"struct S { };", "Error E3201 in file - at line 1, column 13: syntax error, unexpected '}'\n"},
        {"void f(...);", "Error E3201 in file - at line 1, column 9: syntax error, unexpected ELLIPSIS\n"},
        {"int a[1, 2];", "Error E3201 in file - at line 1, column 9: syntax error, unexpected ',', expecting ']'\n"},
        {"struct S {\n#pragma pack(1)\n int a; };",
         "Error E3201 in file - at line 2, column 1: syntax error, unexpected PRAGMA\n"},
        {"typedef int T; T unsigned u;", "Error E3201 in file - at line 1, column 19: syntax error, unexpected UNSIGNED\n"},
        {"int f(void) { __asm nop\n x = 100%; }",
         "Error E3201 in file - at line 2, column 10: syntax error, unexpected ';'\n"},
        {"#line 9 \"c:\\\\inc\\\\api.h\"\nint x = _Bool;",
         "Error E3201 in file c:\\\\inc\\\\api.h at line 9, column 9: syntax error, unexpected _BOOL\n"},
        // A type name holds its type once.
        {"int d = (unsigned long 2);",
         "Error E3201 in file - at line 1, column 25: syntax error, unexpected CONSTANT, expecting ')'\n"},
        {"int x = 1 % %;", "Error E3201 in file - at line 1, column 14: syntax error, unexpected '%'\n"},
    };
    // Every case must fail with result 1, never 2. Streaming the input makes a failing case name
    // itself.
    for (const auto& c : cases) {
        SeparateParse run(c.input);
        EXPECT_EQ(run.result, 1) << c.input;
        // The printed text is compared whole, so each case's run must hold only that case's
        // diagnostics.
        EXPECT_EQ(run.printed(), c.printed) << c.input;
    }
}

// Parentheses nested 12000 deep run past the 10000-entry stack limit. The parser returns 2 and
// reports "memory exhausted" inside the run of parentheses rather than at its end.
TEST_F(ParserTest, DeepNestingExhaustsTheStacksAtTenThousandEntries) {
    std::string input = "int x = " + std::string(12000, '(') + "1" + std::string(12000, ')') + ";";
    EXPECT_EQ(parse(input), 2);
    EXPECT_EQ(printed(), "Error E3201 in file - at line 1, column 10005: memory exhausted\n");
}

// At 4000 levels the stacks have to grow past their first size but stay under the limit, so the
// parse succeeds with no output.
TEST_F(ParserTest, NestingBelowTheLimitGrowsTheStacks) {
    std::string input = "int x = " + std::string(4000, '(') + "1" + std::string(4000, ')') + ";";
    EXPECT_EQ(parse(input), 0);
    EXPECT_EQ(printed(), "");
}

// In "if (a) if (b) a = 1; else a = 2;" the else must attach to the inner if, which leaves the
// outer if's body as the inner if itself.
TEST_F(ParserTest, ElseBelongsToTheNearestIf) {
    ASSERT_EQ(parse("void f(int a, int b) { if (a) if (b) a = 1; else a = 2; }"), 0);
    SyntaxNode* body = definition_body(externals()[0]);
    SyntaxNode* outer = list_element(block_first(body));
    ASSERT_EQ(outer->kind, NODE_IF);
    SyntaxNode* inner = statement_body(outer);
    ASSERT_EQ(inner->kind, NODE_IF);
    ASSERT_EQ(statement_body(inner)->kind, NODE_ELSE);
    // The else node is expected to carry a zero first line rather than a position of its own.
    EXPECT_EQ(statement_body(inner)->loc.first_line, 0);
}

// "T x;" needs T to be a type as soon as its typedef's ";" is read. "T T;" then declares an object
// named T whose type is still the typedef.
TEST_F(ParserTest, TypedefNameBecomesATypeRightAfterItsDeclaration) {
    ASSERT_EQ(parse("typedef int T; T x; T T;"), 0);
    EXPECT_EQ(printed(), "");
    std::vector<SyntaxNode*> items = externals();
    ASSERT_EQ(items.size(), 3u);
    SyntaxNode* typedef_name = first_declarator(items[0]);
    EXPECT_EQ(typedef_name->tag, NAME_TYPEDEF);
    SyntaxNode* x = first_declarator(items[1]);
    EXPECT_EQ(x->tag, NAME_OBJECT);
    // The object's type is the typedef's declarator node itself, compared by pointer, not a copy
    // of int.
    EXPECT_EQ(referenced_type_of(declarator_type(x)), typedef_name);
    SyntaxNode* object_t = first_declarator(items[2]);
    EXPECT_STREQ(node_name(object_t), "T");
    EXPECT_EQ(object_t->tag, NAME_OBJECT);
    EXPECT_EQ(referenced_type_of(declarator_type(object_t)), typedef_name);
    // The object T is not entered: the typedef name holds that name in the file scope.
    EXPECT_EQ(lookup_visible(fe, name("T")), typedef_name);
}

// Inside f the object T hides the typedef, so "T = 1;" is an assignment. After the block, "T y;"
// parses only if T is a type again. The final check shows every scope was popped.
TEST_F(ParserTest, InnerObjectHidesAnOuterTypedefOnlyInsideItsBlock) {
    ASSERT_EQ(parse("typedef int T;\nvoid f(void) { int T; T = 1; }\nT y;"), 0);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(fe.scope_level, 0);
}

TEST_F(ParserTest, ExternalsKeepInputOrderWithPragmasOfTheirOwn) {
    ASSERT_EQ(parse("int a;\n#pragma pack(push,8)\nint b;\n#pragma pack(pop)\n"), 0);
    std::vector<SyntaxNode*> items = externals();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]->kind, NODE_DECLARATION);
    EXPECT_EQ(items[1]->kind, NODE_PRAGMA);
    EXPECT_STREQ(pragma_text(items[1]), "#pragma pack(push,8)");
    EXPECT_EQ(items[2]->kind, NODE_DECLARATION);
    EXPECT_STREQ(pragma_text(items[3]), "#pragma pack(pop)");
    // Each external sits in a list cell tagged LIST_EXTERNALS, and that cell takes its first line
    // from the element it holds.
    for (SyntaxNode* cell = fe.current_externals.head; cell; cell = list_next(cell)) {
        EXPECT_EQ(cell->tag, LIST_EXTERNALS);
        EXPECT_EQ(cell->loc.first_line, list_element(cell)->loc.first_line);
    }
}

// Traces the whole tree for one prototype. The __stdcall lands in the specifiers' qualifiers, not
// on the declarator, and the function's result is that same specifiers node.
TEST_F(ParserTest, BuildsTheDocumentedTreeForAStdcallPrototype) {
    ASSERT_EQ(parse("int __stdcall f(int a, char *p);"), 0);
    SyntaxNode* declaration = externals()[0];
    ASSERT_EQ(declaration->kind, NODE_DECLARATION);
    SyntaxNode* specifiers = declaration_specifiers(declaration);
    EXPECT_EQ(specifiers->kind, NODE_SPECIFIERS);
    EXPECT_EQ(specifier_type_bits(specifiers), TYPE_INT);
    EXPECT_EQ(specifier_qualifiers(specifiers), QUAL_STDCALL);
    SyntaxNode* cell = declaration_declarators(declaration);
    EXPECT_EQ(cell->tag, LIST_DECLARATORS);
    EXPECT_EQ(list_next(cell), nullptr);
    SyntaxNode* f = list_element(cell);
    EXPECT_EQ(f->kind, NODE_DECLARATOR);
    EXPECT_EQ(f->tag, NAME_FUNCTION);
    EXPECT_STREQ(node_name(f), "f");
    SyntaxNode* function = declarator_type(f);
    ASSERT_EQ(function->kind, NODE_FUNCTION);
    EXPECT_EQ(function_result(function), specifiers);
    SyntaxNode* parameters = function_parameters(function);
    // Parameters form a block with tag 0 and a scope of their own. Each parameter sits in a cell
    // tagged LIST_PARAMETERS.
    EXPECT_EQ(parameters->kind, NODE_BLOCK);
    EXPECT_EQ(parameters->tag, 0);
    ASSERT_NE(block_scope(parameters), nullptr);
    SyntaxNode* first = block_first(parameters);
    EXPECT_EQ(first->tag, LIST_PARAMETERS);
    SyntaxNode* a = list_element(first);
    EXPECT_EQ(a->tag, NAME_OBJECT);
    EXPECT_EQ(declarator_type(a)->kind, NODE_SPECIFIERS);
    EXPECT_EQ(specifier_type_bits(declarator_type(a)), TYPE_INT);
    SyntaxNode* p = list_element(list_next(first));
    EXPECT_EQ(p->tag, NAME_OBJECT);
    // "char *p" gives p a pointer node whose target is the specifiers carrying TYPE_CHAR.
    EXPECT_EQ(declarator_type(p)->kind, NODE_POINTER);
    EXPECT_EQ(specifier_type_bits(pointer_target(declarator_type(p))), TYPE_CHAR);
    EXPECT_EQ(list_next(list_next(first)), nullptr);

    // The function table records the declarator list cell, not the declarator f, so the test
    // compares against cell.
    ASSERT_EQ(fe.function_count(), 1u);
    EXPECT_EQ(fe.function_table[0], cell);
    // f is entered in file scope (scope_stack[0]). Its parameters are entered only in the
    // parameter block's scope, so a is absent from file scope.
    EXPECT_EQ(find_in_scope(fe.scope_stack[0], f, NS_ORDINARY), f);
    EXPECT_EQ(find_in_scope(block_scope(parameters), a, NS_ORDINARY), a);
    EXPECT_EQ(find_in_scope(block_scope(parameters), p, NS_ORDINARY), p);
    EXPECT_EQ(find_in_scope(fe.scope_stack[0], a, NS_ORDINARY), nullptr);
}

// A typedef of a tagged struct: the specifiers carry STORAGE_TYPEDEF and point to the struct node,
// whose body is a block of member cells.
TEST_F(ParserTest, BuildsTheDocumentedTreeForATypedefStruct) {
    ASSERT_EQ(parse("typedef struct S { int a; } T;"), 0);
    SyntaxNode* declaration = externals()[0];
    SyntaxNode* specifiers = declaration_specifiers(declaration);
    EXPECT_EQ(storage_class(specifiers), STORAGE_TYPEDEF);
    SyntaxNode* s = referenced_type_of(specifiers);
    ASSERT_EQ(s->kind, NODE_STRUCT);
    EXPECT_EQ(s->tag, TAG_STRUCT);
    EXPECT_STREQ(node_name(s), "S");
    SyntaxNode* body = struct_body(s);
    EXPECT_EQ(body->kind, NODE_BLOCK);
    SyntaxNode* member_cell = block_first(body);
    EXPECT_EQ(member_cell->tag, LIST_MEMBERS);
    EXPECT_EQ(list_next(member_cell), nullptr);
    SyntaxNode* a = first_declarator(list_element(member_cell));
    // Member a is entered in the struct body's own scope.
    EXPECT_EQ(find_in_scope(block_scope(body), a, NS_ORDINARY), a);
    SyntaxNode* t = first_declarator(declaration);
    EXPECT_EQ(t->tag, NAME_TYPEDEF);
    // T's type is the declaration's specifiers node itself.
    EXPECT_EQ(declarator_type(t), specifiers);
    // S is found through the tag lookup and T through the ordinary one. Neither makes a function
    // table entry.
    EXPECT_EQ(lookup_tag(fe, name("S")), s);
    EXPECT_EQ(lookup_visible(fe, name("T")), t);
    EXPECT_EQ(fe.function_count(), 0u);
}

// The type nodes hang from the declarator outward. For a[2][3], the outer array has size 2 and its
// element is an array of size 3, which ends in the specifiers.
TEST_F(ParserTest, DeclaratorChainsReadOutwardFromTheName) {
    ASSERT_EQ(parse("int a[2][3]; int (*pf)(int); int *fp(void); char * __stdcall * const q;"), 0);
    std::vector<SyntaxNode*> items = externals();
    SyntaxNode* a = first_declarator(items[0]);
    ASSERT_EQ(declarator_type(a)->kind, NODE_ARRAY);
    EXPECT_EQ(constant_of(array_size(declarator_type(a))).value, 2u);
    ASSERT_EQ(array_element(declarator_type(a))->kind, NODE_ARRAY);
    EXPECT_EQ(constant_of(array_size(array_element(declarator_type(a)))).value, 3u);
    EXPECT_EQ(array_element(array_element(declarator_type(a)))->kind, NODE_SPECIFIERS);

    // "(*pf)(int)" makes pf an object whose type is a pointer to a function. "*fp(void)" makes fp
    // a function returning a pointer, so fp is tagged NAME_FUNCTION.
    SyntaxNode* pf = first_declarator(items[1]);
    EXPECT_EQ(pf->tag, NAME_OBJECT);
    EXPECT_EQ(declarator_type(pf)->kind, NODE_POINTER);
    EXPECT_EQ(pointer_target(declarator_type(pf))->kind, NODE_FUNCTION);

    SyntaxNode* fp = first_declarator(items[2]);
    EXPECT_EQ(fp->tag, NAME_FUNCTION);
    EXPECT_EQ(declarator_type(fp)->kind, NODE_FUNCTION);
    EXPECT_EQ(function_result(declarator_type(fp))->kind, NODE_POINTER);

    // For q the declarator's own pointer carries QUAL_STDCALL and the pointer it targets carries
    // QUAL_CONST, which then reaches the char specifiers.
    SyntaxNode* q = first_declarator(items[3]);
    SyntaxNode* first_pointer = declarator_type(q);
    EXPECT_EQ(pointer_qualifiers(first_pointer), QUAL_STDCALL);
    EXPECT_EQ(pointer_target(first_pointer)->kind, NODE_POINTER);
    EXPECT_EQ(pointer_qualifiers(pointer_target(first_pointer)), QUAL_CONST);
    EXPECT_EQ(pointer_target(pointer_target(first_pointer))->kind, NODE_SPECIFIERS);
    // Only fp counts. pf is an object even though its type points to a function.
    ASSERT_EQ(fe.function_count(), 1u);
}

// Checks the node kinds and operator tags in one mixed initializer. The conditional is tagged '?'
// and its second operand, the ':' node, holds both branches.
TEST_F(ParserTest, ExpressionsGetTheirKindsAndOperatorTags) {
    ASSERT_EQ(parse("int v = (a << 2) | ~b && !c ? s.m.n : p->q, w = sizeof(int) + sizeof x;"), 0);
    SyntaxNode* init = list_element(declaration_declarators(externals()[0]));
    ASSERT_EQ(init->kind, NODE_INIT_DECLARATOR);
    SyntaxNode* conditional = init_declarator_initializer(init);
    ASSERT_EQ(conditional->kind, NODE_CONDITIONAL);
    EXPECT_EQ(conditional->tag, '?');
    SyntaxNode* logical = first_operand(conditional);
    // Logical && shares the NODE_ADD_COMPARE kind and is told apart by its operator,
    // OP_LOGICAL_AND. Bitwise | is a NODE_INT_OP.
    EXPECT_EQ(logical->kind, NODE_ADD_COMPARE);
    EXPECT_EQ(binary_operator(logical), OP_LOGICAL_AND);
    SyntaxNode* bit_or = first_operand(logical);
    EXPECT_EQ(bit_or->kind, NODE_INT_OP);
    EXPECT_EQ(binary_operator(bit_or), OP_BIT_OR);
    SyntaxNode* parenthesised = first_operand(bit_or);
    // A parenthesised expression stays in the tree as a LIST_EXPRESSIONS list whose element is the
    // inner expression.
    EXPECT_EQ(parenthesised->kind, NODE_LIST);
    EXPECT_EQ(parenthesised->tag, LIST_EXPRESSIONS);
    EXPECT_EQ(binary_operator(list_element(parenthesised)), OP_SHIFT_LEFT);
    EXPECT_EQ(second_operand(bit_or)->kind, NODE_COMPLEMENT);
    SyntaxNode* inner = second_operand(conditional);
    EXPECT_EQ(inner->tag, ':');
    // The true branch is itself wrapped in a list. In s.m.n the outer dot carries tag 0 and the
    // inner dot carries tag 1.
    SyntaxNode* true_value = list_element(first_operand(inner));
    EXPECT_EQ(true_value->kind, NODE_DOT);
    EXPECT_EQ(true_value->tag, 0);
    EXPECT_EQ(operand_of(true_value)->kind, NODE_DOT);
    EXPECT_EQ(operand_of(true_value)->tag, 1);
    EXPECT_EQ(second_operand(inner)->kind, NODE_ARROW);

    SyntaxNode* w = list_element(list_next(declaration_declarators(externals()[0])));
    SyntaxNode* sum = init_declarator_initializer(w);
    EXPECT_EQ(first_operand(sum)->kind, NODE_SIZEOF);
    // "sizeof(int)" keeps the type specifiers as its operand. "sizeof x" is the expression form.
    EXPECT_EQ(sizeof_form(first_operand(sum)), SIZEOF_TYPE);
    EXPECT_EQ(operand_of(first_operand(sum))->kind, NODE_SPECIFIERS);
    EXPECT_EQ(sizeof_form(second_operand(sum)), SIZEOF_EXPRESSION);
}

// Designators chain backward. The designation of ".x[1]" is the subscript, whose previous
// designator is the dot for x, whose own previous designator is null.
TEST_F(ParserTest, InitializersAndDesignators) {
    ASSERT_EQ(parse("struct P { int x[2]; int y; } p = { .x[1] = 3, .y = 4, 5 };"), 0);
    SyntaxNode* init = list_element(declaration_declarators(externals()[0]));
    SyntaxNode* first_item = init_declarator_initializer(init);
    ASSERT_EQ(first_item->tag, LIST_INITIALIZERS);
    SyntaxNode* item = list_element(first_item);
    EXPECT_EQ(item->kind, NODE_INIT_ITEM);
    SyntaxNode* subscript = init_item_designation(item);
    ASSERT_EQ(subscript->kind, NODE_SUBSCRIPT);
    EXPECT_EQ(previous_designator(subscript)->kind, NODE_DOT);
    EXPECT_STREQ(node_name(previous_designator(subscript)), "x");
    EXPECT_EQ(previous_designator(previous_designator(subscript)), nullptr);
    SyntaxNode* third = list_element(list_next(list_next(first_item)));
    // The third item, "5", has no designator, so its designation is null.
    EXPECT_EQ(init_item_designation(third), nullptr);
}

}  // namespace
}  // namespace tarnwick::test
