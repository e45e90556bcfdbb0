/* Grammar of the header language: C99 declarations and function definitions
   with the Microsoft extensions of Windows headers. Declaration actions are
   in declarations.cpp; the actions here shape expressions, statements,
   lists and declarators. The rule order is part of the interface: the
   generated tables and the expected-token lists of syntax errors follow it. */

%code requires {
#include <cstdint>

#include "frontend/declarations.h"
#include "frontend/frontend.h"

#define YYLTYPE_IS_TRIVIAL 1
}

%code {
#include <cstring>
#include <string>

#include "frontend/scanner.h"

using namespace tarnwick;

namespace {

int yylex(YYSTYPE* value, YYLTYPE* location, FrontEnd& fe);
void yyerror(YYLTYPE* location, FrontEnd& fe, const char* message);

SyntaxNode* node(FrontEnd& fe, int32_t kind, const SourceLocation& loc) { return new_node(fe, kind, loc); }

SyntaxNode* unary(FrontEnd& fe, int32_t kind, uint8_t tag, SyntaxNode* operand, const SourceLocation& loc) {
    SyntaxNode* n = new_node(fe, kind, loc);
    n->tag = tag;
    set_first_link(n, operand);
    return nested_expression(fe, n);
}

SyntaxNode* binary(FrontEnd& fe, int32_t kind, uint8_t tag, SyntaxNode* left, SyntaxNode* right,
                   const SourceLocation& loc) {
    SyntaxNode* n = new_node(fe, kind, loc);
    n->tag = tag;
    set_first_link(n, left);
    set_second_link(n, right);
    return nested_expression(fe, n);
}

SyntaxNode* named(FrontEnd& fe, int32_t kind, NamePair name, const SourceLocation& loc) {
    SyntaxNode* n = new_node(fe, kind, loc);
    set_node_name(n, name);
    return n;
}

SyntaxNode* member_access(FrontEnd& fe, int32_t kind, SyntaxNode* object, NamePair name, const SourceLocation& loc) {
    if (object && (object->kind == NODE_DOT || object->kind == NODE_ARROW)) object->tag = 1;
    SyntaxNode* n = named(fe, kind, name, loc);
    set_operand(n, object);
    return nested_expression(fe, n);
}

NodeList single(SyntaxNode* n) { return NodeList{n, n}; }

SyntaxNode* pointer_node(FrontEnd& fe, Qualifiers qualifiers, const SourceLocation& loc) {
    SyntaxNode* n = new_node(fe, NODE_POINTER, loc);
    set_pointer_qualifiers(n, qualifiers.bits, qualifiers.declspec_text);
    return n;
}

NodeList prepend_pointer(SyntaxNode* pointer, NodeList inner) {
    set_chain_next(pointer, inner.head);
    return NodeList{pointer, inner.tail};
}

SyntaxNode* bitfield(FrontEnd& fe, uint8_t unnamed, SyntaxNode* width, const SourceLocation& loc) {
    SyntaxNode* n = new_node(fe, NODE_BITFIELD, loc);
    n->tag = unnamed;
    set_bitfield_width(n, width);
    return n;
}

SyntaxNode* init_declarator(FrontEnd& fe, SyntaxNode* declarator, SyntaxNode* initializer, const SourceLocation& loc) {
    SyntaxNode* n = new_node(fe, NODE_INIT_DECLARATOR, loc);
    set_init_declarator_declarator(n, declarator);
    set_init_declarator_initializer(n, initializer);
    return n;
}

SyntaxNode* empty_function(FrontEnd& fe, const SourceLocation& loc) {
    return make_function_node(fe, nullptr, nullptr, loc);
}

SyntaxNode* closed_function(FrontEnd& fe, SyntaxNode* first_parameter, const SourceLocation& loc) {
    ScopeTable* parameters = close_scope(fe);
    return make_function_node(fe, first_parameter, parameters, loc);
}

SyntaxNode* compound(FrontEnd& fe, SyntaxNode* first_item, const SourceLocation& loc) {
    SyntaxNode* n = new_node(fe, NODE_BLOCK, loc);
    n->tag = BLOCK_COMPOUND;
    set_block_scope(n, close_scope(fe));
    set_block_first(n, first_item);
    return n;
}

SyntaxNode* init_item(FrontEnd& fe, SyntaxNode* designation, SyntaxNode* initializer, const SourceLocation& loc) {
    SyntaxNode* n = new_node(fe, NODE_INIT_ITEM, loc);
    set_init_item_designation(n, designation);
    set_init_item_value(n, initializer);
    return n;
}

SyntaxNode* build_declaration(FrontEnd& fe, SyntaxNode* first, TypeSpec type, SyntaxNode* second,
                               NodeList declarators, const SourceLocation& loc) {
    return make_declaration(fe, declaration_specifiers(fe, first, type, second, loc), declarators.head);
}

SyntaxNode* parameter(FrontEnd& fe, SyntaxNode* first, TypeSpec type, SyntaxNode* second, const NodeList* declarator,
                      const SourceLocation& loc) {
    return declare_parameter(fe, declaration_specifiers(fe, first, type, second, loc), declarator);
}

// A declaration whose keyword or typedef-name type declares nothing.
SyntaxNode* declaration_without_declarator(FrontEnd& fe, SyntaxNode* first, TypeSpec type, SyntaxNode* second,
                                           const SourceLocation& loc) {
    report_message(fe.diag, msg::DECLARATOR_MISSING, msg::DECLARATOR_MISSING_TEXT, &loc);
    return build_declaration(fe, first, type, second, NodeList{}, loc);
}

SyntaxNode* definition(FrontEnd& fe, SyntaxNode* first, TypeSpec type, SyntaxNode* second, NodeList declarator,
                       SyntaxNode* declarations, SyntaxNode* body, const SourceLocation& loc) {
    SyntaxNode* specifiers = declaration_specifiers(fe, first, type, second, loc);
    return make_function_definition(fe, specifiers, declarator, declarations, body, loc);
}

}  // namespace

#define YYLLOC_DEFAULT(Current, Rhs, N)                                   \
    do {                                                                  \
        if (N) {                                                          \
            (Current).first_line = YYRHSLOC(Rhs, 1).first_line;           \
            (Current).first_column = YYRHSLOC(Rhs, 1).first_column;       \
            (Current).last_line = YYRHSLOC(Rhs, N).last_line;             \
            (Current).last_column = YYRHSLOC(Rhs, N).last_column;         \
            (Current).file_index = YYRHSLOC(Rhs, 1).file_index;           \
        } else {                                                          \
            (Current).first_line = (Current).last_line = YYRHSLOC(Rhs, 0).last_line;       \
            (Current).first_column = (Current).last_column = YYRHSLOC(Rhs, 0).last_column; \
            (Current).file_index = YYRHSLOC(Rhs, 0).file_index;           \
        }                                                                 \
    } while (0)
}

%define api.pure full
%define api.token.prefix {TOK_}
%define api.location.type {tarnwick::SourceLocation}
%define parse.error custom
%locations
%parse-param {tarnwick::FrontEnd& fe}
%lex-param {tarnwick::FrontEnd& fe}

%union {
    tarnwick::SyntaxNode* node;
    tarnwick::NodeList list;
    tarnwick::NamePair name;
    tarnwick::TypeSpec type;
    tarnwick::Qualifiers quals;
    tarnwick::TagKeyword keyword;
    tarnwick::StringValue string;
    tarnwick::NodeWord words[6];
    const char* text;
    intptr_t number;
}

%token YYEOF 0 "$end"
%token <node> TYPE_IDENT 258
%token <name> IDENTIFIER 259
%token <words> CONSTANT 260
%token <string> STRING_LITERAL 261
%token <quals> DECLSPEC 262
%token <text> ASM 263
%token <text> PRAGMA 264
%token TYPEDEF 265 EXTERN 266 STATIC 267 AUTO 268 REGISTER 269 INLINE 270 CONST 271 VOLATILE 272
%token CHAR 273 SHORT 274 INT 275 LONG 276 SIGNED 277 UNSIGNED 278 FLOAT 279 DOUBLE 280 VOID 281
%token SIZEOF 282 PTR_OP 283 INC_OP 284 DEC_OP 285 LEFT_OP 286 RIGHT_OP 287 LE_OP 288 GE_OP 289
%token EQ_OP 290 NE_OP 291 AND_OP 292 OR_OP 293 MUL_ASSIGN 294 DIV_ASSIGN 295 MOD_ASSIGN 296
%token ADD_ASSIGN 297 SUB_ASSIGN 298 LEFT_ASSIGN 299 RIGHT_ASSIGN 300 AND_ASSIGN 301 XOR_ASSIGN 302
%token OR_ASSIGN 303 STRUCT 304 UNION 305 ENUM 306 ELLIPSIS 307 CASE 308 DEFAULT 309 IF 310
%token SWITCH 311 WHILE 312 DO 313 FOR 314 GOTO 315 CONTINUE 316 BREAK 317 RETURN 318
%token BOOL 319 "_BOOL"
%token COMPLEX 320 "_COMPLEX"
%token IMAGINARY 321 "_IMAGINARY"
%token RESTRICT 322 STDCALL 323 CDECL 324 FASTCALL 325 INT8 326 INT16 327 INT32 328 INT64 329
%token M_INLINE 330 EXCEPT 331 FINALLY 332 LEAVE 333 TRY 334 ERROR 335 LOWER_THAN_ELSE 336 ELSE 337
%token VECTORCALL 338 THISCALL 339 CLRCALL 340 FORCEINLINE 341 STATIC_ASSERT 342 ALIGNOF 343
%token CONVENTION_PAREN 344 "'(' before a calling convention"
%token '(' ')' '[' ']' '.' '{' '}' ',' '&' '*' '+' '-' '~' '!' '/' '%' '<' '>' '^' '|' '?' ':' '=' ';'

%precedence LOWER_THAN_ELSE
%precedence ELSE

%type <node> pragma primary_expression postfix_expression unary_expression cast_expression
%type <node> multiplicative_expression additive_expression shift_expression relational_expression
%type <node> equality_expression and_expression exclusive_or_expression inclusive_or_expression
%type <node> logical_and_expression logical_or_expression conditional_expression assignment_expression
%type <node> constant_expression declaration declaration_modifier_list struct_or_union_specifier
%type <node> struct_declaration enum_specifier enumerator parameter_declaration type_name initializer
%type <node> designation designator_list designator statement asm_statement labeled_statement
%type <node> compound_statement block_item expression_statement selection_statement iteration_statement
%type <node> iteration_statement_sub jump_statement try_statement external_declaration function_definition
%type <node> function_body
%type <list> argument_expression_list expression init_declarator_list init_declarator_list_any
%type <list> init_declarator init_declarator_any struct_declaration_list struct_declarator_list
%type <list> struct_declarator_list_any struct_declarator struct_declarator_any enumerator_list
%type <list> declarator declarator_any direct_declarator direct_declarator_any pointer
%type <list> parameter_type_list parameter_list parameter_declaration_sub identifier_list
%type <list> abstract_declarator direct_abstract_declarator initializer_list block_item_list
%type <list> translation_unit declaration_list
%type <name> anyidentifier
%type <type> prime_type_specifier prime_type_specifier_list type_specifier tagged_type_specifier
%type <quals> type_qualifier type_qualifier_list function_specifier calling_convention calling_convention_list
%type <quals> declspec_list
%type <number> storage_class_specifier
%type <keyword> struct_or_union enum_keyword

%initial-action {
    @$ = fe.token_location;
}

%start translation_unit

%%

pragma
    : PRAGMA { $$ = node(fe, NODE_PRAGMA, @$); set_pragma_text($$, $1); }
    ;

anyidentifier
    : IDENTIFIER
    | TYPE_IDENT { $$ = NamePair{node_name($1), node_name_bucket($1)}; }
    ;

primary_expression
    : IDENTIFIER { $$ = named(fe, NODE_NAME, $1, @$); }
    | CONSTANT { $$ = node(fe, NODE_CONSTANT, @$); std::memcpy(node_payload($$), $1, sizeof $1); }
    | STRING_LITERAL { $$ = node(fe, NODE_STRING, @$); set_string_bytes($$, $1.text); set_string_wide($$, $1.wide); }
    | '(' expression ')' { $$ = $2.head; }
    ;

postfix_expression
    : primary_expression
    | postfix_expression '[' expression ']' { $$ = binary(fe, NODE_SUBSCRIPT, 0, $1, $3.head, @$); }
    | postfix_expression '(' ')' { $$ = binary(fe, NODE_CALL, 0, $1, nullptr, @$); }
    | postfix_expression '(' argument_expression_list ')' { $$ = binary(fe, NODE_CALL, 0, $1, $3.head, @$); }
    | postfix_expression '.' anyidentifier { $$ = member_access(fe, NODE_DOT, $1, $3, @$); }
    | postfix_expression PTR_OP anyidentifier { $$ = member_access(fe, NODE_ARROW, $1, $3, @$); }
    | postfix_expression INC_OP { $$ = unary(fe, NODE_POSTFIX_STEP, STEP_INCREMENT, $1, @$); }
    | postfix_expression DEC_OP { $$ = unary(fe, NODE_POSTFIX_STEP, STEP_DECREMENT, $1, @$); }
    | '(' type_name ')' '{' initializer_list '}' { $$ = binary(fe, NODE_CAST, 0, $2, $5.head, @$); }
    | '(' type_name ')' '{' initializer_list ',' '}' { $$ = binary(fe, NODE_CAST, 0, $2, $5.head, @$); }
    ;

argument_expression_list
    : assignment_expression { $$ = append_cell(fe, NodeList{}, LIST_ARGUMENTS, $1); }
    | argument_expression_list ',' assignment_expression { $$ = append_cell(fe, $1, LIST_ARGUMENTS, $3); }
    ;

unary_expression
    : postfix_expression
    | INC_OP unary_expression { $$ = unary(fe, NODE_PREFIX_STEP, STEP_INCREMENT, $2, @$); }
    | DEC_OP unary_expression { $$ = unary(fe, NODE_PREFIX_STEP, STEP_DECREMENT, $2, @$); }
    | '&' cast_expression { $$ = unary(fe, NODE_ADDRESS, 0, $2, @$); }
    | '*' cast_expression { $$ = unary(fe, NODE_INDIRECT, 0, $2, @$); }
    | '+' cast_expression { $$ = unary(fe, NODE_SIGN, OP_PLUS, $2, @$); }
    | '-' cast_expression { $$ = unary(fe, NODE_SIGN, OP_MINUS, $2, @$); }
    | '~' cast_expression { $$ = unary(fe, NODE_COMPLEMENT, OP_COMPLEMENT, $2, @$); }
    | '!' cast_expression { $$ = unary(fe, NODE_NOT, OP_NOT, $2, @$); }
    | SIZEOF unary_expression { $$ = unary(fe, NODE_SIZEOF, SIZEOF_EXPRESSION, $2, @$); }
    | SIZEOF '(' type_name ')' { $$ = unary(fe, NODE_SIZEOF, SIZEOF_TYPE, $3, @$); }
    | ALIGNOF unary_expression { $$ = unary(fe, NODE_SIZEOF, ALIGNOF_EXPRESSION, $2, @$); }
    | ALIGNOF '(' type_name ')' { $$ = unary(fe, NODE_SIZEOF, ALIGNOF_TYPE, $3, @$); }
    ;

cast_expression
    : unary_expression
    | '(' type_name ')' cast_expression { $$ = binary(fe, NODE_CAST, 0, $2, $4, @$); }
    ;

multiplicative_expression
    : cast_expression
    | multiplicative_expression '*' cast_expression { $$ = binary(fe, NODE_MUL_DIV, OP_MULTIPLY, $1, $3, @$); }
    | multiplicative_expression '/' cast_expression { $$ = binary(fe, NODE_MUL_DIV, OP_DIVIDE, $1, $3, @$); }
    | multiplicative_expression '%' cast_expression { $$ = binary(fe, NODE_INT_OP, OP_REMAINDER, $1, $3, @$); }
    ;

additive_expression
    : multiplicative_expression
    | additive_expression '+' multiplicative_expression { $$ = binary(fe, NODE_ADD_COMPARE, OP_ADD, $1, $3, @$); }
    | additive_expression '-' multiplicative_expression { $$ = binary(fe, NODE_ADD_COMPARE, OP_SUBTRACT, $1, $3, @$); }
    ;

shift_expression
    : additive_expression
    | shift_expression LEFT_OP additive_expression { $$ = binary(fe, NODE_INT_OP, OP_SHIFT_LEFT, $1, $3, @$); }
    | shift_expression RIGHT_OP additive_expression { $$ = binary(fe, NODE_INT_OP, OP_SHIFT_RIGHT, $1, $3, @$); }
    ;

relational_expression
    : shift_expression
    | relational_expression '<' shift_expression { $$ = binary(fe, NODE_ADD_COMPARE, OP_LESS, $1, $3, @$); }
    | relational_expression '>' shift_expression { $$ = binary(fe, NODE_ADD_COMPARE, OP_GREATER, $1, $3, @$); }
    | relational_expression LE_OP shift_expression { $$ = binary(fe, NODE_ADD_COMPARE, OP_LESS_EQUAL, $1, $3, @$); }
    | relational_expression GE_OP shift_expression { $$ = binary(fe, NODE_ADD_COMPARE, OP_GREATER_EQUAL, $1, $3, @$); }
    ;

equality_expression
    : relational_expression
    | equality_expression EQ_OP relational_expression { $$ = binary(fe, NODE_ADD_COMPARE, OP_EQUAL, $1, $3, @$); }
    | equality_expression NE_OP relational_expression { $$ = binary(fe, NODE_ADD_COMPARE, OP_NOT_EQUAL, $1, $3, @$); }
    ;

and_expression
    : equality_expression
    | and_expression '&' equality_expression { $$ = binary(fe, NODE_INT_OP, OP_BIT_AND, $1, $3, @$); }
    ;

exclusive_or_expression
    : and_expression
    | exclusive_or_expression '^' and_expression { $$ = binary(fe, NODE_INT_OP, OP_BIT_XOR, $1, $3, @$); }
    ;

inclusive_or_expression
    : exclusive_or_expression
    | inclusive_or_expression '|' exclusive_or_expression { $$ = binary(fe, NODE_INT_OP, OP_BIT_OR, $1, $3, @$); }
    ;

logical_and_expression
    : inclusive_or_expression
    | logical_and_expression AND_OP inclusive_or_expression { $$ = binary(fe, NODE_ADD_COMPARE, OP_LOGICAL_AND, $1, $3, @$); }
    ;

logical_or_expression
    : logical_and_expression
    | logical_or_expression OR_OP logical_and_expression { $$ = binary(fe, NODE_ADD_COMPARE, OP_LOGICAL_OR, $1, $3, @$); }
    ;

conditional_expression
    : logical_or_expression
    | logical_or_expression '?' expression ':' conditional_expression {
          SyntaxNode* inner = binary(fe, NODE_CONDITIONAL, ':', $3.head, $5, @$);
          $$ = binary(fe, NODE_CONDITIONAL, '?', $1, inner, @$);
      }
    ;

assignment_expression
    : conditional_expression
    | unary_expression '=' assignment_expression { $$ = binary(fe, NODE_ASSIGN, ASSIGN_PLAIN, $1, $3, @$); }
    | unary_expression MUL_ASSIGN assignment_expression { $$ = binary(fe, NODE_ASSIGN_MUL_DIV, ASSIGN_MULTIPLY, $1, $3, @$); }
    | unary_expression DIV_ASSIGN assignment_expression { $$ = binary(fe, NODE_ASSIGN_MUL_DIV, ASSIGN_DIVIDE, $1, $3, @$); }
    | unary_expression MOD_ASSIGN assignment_expression { $$ = binary(fe, NODE_ASSIGN_INT_OP, ASSIGN_REMAINDER, $1, $3, @$); }
    | unary_expression ADD_ASSIGN assignment_expression { $$ = binary(fe, NODE_ASSIGN, ASSIGN_ADD, $1, $3, @$); }
    | unary_expression SUB_ASSIGN assignment_expression { $$ = binary(fe, NODE_ASSIGN, ASSIGN_SUBTRACT, $1, $3, @$); }
    | unary_expression LEFT_ASSIGN assignment_expression { $$ = binary(fe, NODE_ASSIGN_INT_OP, ASSIGN_SHIFT_LEFT, $1, $3, @$); }
    | unary_expression RIGHT_ASSIGN assignment_expression { $$ = binary(fe, NODE_ASSIGN_INT_OP, ASSIGN_SHIFT_RIGHT, $1, $3, @$); }
    | unary_expression AND_ASSIGN assignment_expression { $$ = binary(fe, NODE_ASSIGN_INT_OP, ASSIGN_BIT_AND, $1, $3, @$); }
    | unary_expression XOR_ASSIGN assignment_expression { $$ = binary(fe, NODE_ASSIGN_INT_OP, ASSIGN_BIT_XOR, $1, $3, @$); }
    | unary_expression OR_ASSIGN assignment_expression { $$ = binary(fe, NODE_ASSIGN_INT_OP, ASSIGN_BIT_OR, $1, $3, @$); }
    ;

expression
    : assignment_expression { $$ = append_cell(fe, NodeList{}, LIST_EXPRESSIONS, $1); }
    | expression ',' assignment_expression { $$ = append_cell(fe, $1, LIST_EXPRESSIONS, $3); }
    ;

constant_expression
    : conditional_expression
    ;

declaration
    : declaration_modifier_list tagged_type_specifier declaration_modifier_list init_declarator_list_any ';'
        { $$ = build_declaration(fe, $1, $2, $3, $4, @$); }
    | declaration_modifier_list TYPE_IDENT declaration_modifier_list init_declarator_list_any ';'
        { $$ = build_declaration(fe, $1, referenced_type($2), $3, $4, @$); }
    | declaration_modifier_list prime_type_specifier_list declaration_modifier_list init_declarator_list_any ';'
        { $$ = build_declaration(fe, $1, $2, $3, $4, @$); }
    | declaration_modifier_list tagged_type_specifier declaration_modifier_list ';'
        { $$ = build_declaration(fe, $1, $2, $3, NodeList{}, @$); }
    | declaration_modifier_list TYPE_IDENT declaration_modifier_list ';'
        { $$ = declaration_without_declarator(fe, $1, referenced_type($2), $3, @$); }
    | declaration_modifier_list prime_type_specifier_list declaration_modifier_list ';'
        { $$ = declaration_without_declarator(fe, $1, $2, $3, @$); }
    | declaration_modifier_list tagged_type_specifier init_declarator_list_any ';'
        { $$ = build_declaration(fe, $1, $2, nullptr, $3, @$); }
    | declaration_modifier_list TYPE_IDENT init_declarator_list_any ';'
        { $$ = build_declaration(fe, $1, referenced_type($2), nullptr, $3, @$); }
    | declaration_modifier_list prime_type_specifier_list init_declarator_list_any ';'
        { $$ = build_declaration(fe, $1, $2, nullptr, $3, @$); }
    | declaration_modifier_list tagged_type_specifier ';'
        { $$ = build_declaration(fe, $1, $2, nullptr, NodeList{}, @$); }
    | declaration_modifier_list TYPE_IDENT ';'
        { $$ = declaration_without_declarator(fe, $1, referenced_type($2), nullptr, @$); }
    | declaration_modifier_list prime_type_specifier_list ';'
        { $$ = declaration_without_declarator(fe, $1, $2, nullptr, @$); }
    | declaration_modifier_list init_declarator_list ';'
        { $$ = make_declaration(fe, $1, $2.head); }
    | declaration_modifier_list ';'
        { $$ = make_declaration(fe, $1, nullptr); }
    | tagged_type_specifier declaration_modifier_list init_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, $1, $2, $3, @$); }
    | TYPE_IDENT declaration_modifier_list init_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, referenced_type($1), $2, $3, @$); }
    | prime_type_specifier_list declaration_modifier_list init_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, $1, $2, $3, @$); }
    | tagged_type_specifier declaration_modifier_list ';'
        { $$ = build_declaration(fe, nullptr, $1, $2, NodeList{}, @$); }
    | TYPE_IDENT declaration_modifier_list ';'
        { $$ = declaration_without_declarator(fe, nullptr, referenced_type($1), $2, @$); }
    | prime_type_specifier_list declaration_modifier_list ';'
        { $$ = declaration_without_declarator(fe, nullptr, $1, $2, @$); }
    | tagged_type_specifier init_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, $1, nullptr, $2, @$); }
    | TYPE_IDENT init_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, referenced_type($1), nullptr, $2, @$); }
    | prime_type_specifier_list init_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, $1, nullptr, $2, @$); }
    | tagged_type_specifier ';'
        { $$ = build_declaration(fe, nullptr, $1, nullptr, NodeList{}, @$); }
    | TYPE_IDENT ';'
        { $$ = declaration_without_declarator(fe, nullptr, referenced_type($1), nullptr, @$); }
    | prime_type_specifier_list ';'
        { $$ = declaration_without_declarator(fe, nullptr, $1, nullptr, @$); }
    | static_assertion { $$ = nullptr; }
    ;

static_assertion
    : STATIC_ASSERT '(' constant_expression ',' STRING_LITERAL ')' ';'
    | STATIC_ASSERT '(' constant_expression ')' ';'
    ;

declaration_modifier_list
    : storage_class_specifier { $$ = storage_modifier(fe, $1, @1); }
    | storage_class_specifier declaration_modifier_list { $$ = add_storage_class(fe, $2, $1, @1); }
    | type_qualifier { $$ = qualifier_modifier(fe, $1, @1); }
    | type_qualifier declaration_modifier_list { $$ = add_qualifier(fe, $2, $1, @1); }
    | function_specifier { $$ = qualifier_modifier(fe, $1, @1); }
    | function_specifier declaration_modifier_list { $$ = add_qualifier(fe, $2, $1, @1); }
    ;

init_declarator_list
    : init_declarator { $$ = append_cell(fe, NodeList{}, LIST_DECLARATORS, $1.head); }
    | init_declarator_list ',' init_declarator { $$ = append_cell(fe, $1, LIST_DECLARATORS, $3.head); }
    ;

init_declarator_list_any
    : init_declarator_any { $$ = append_cell(fe, NodeList{}, LIST_DECLARATORS, $1.head); }
    | init_declarator_list_any ',' init_declarator_any { $$ = append_cell(fe, $1, LIST_DECLARATORS, $3.head); }
    ;

init_declarator
    : declarator
    | declarator '=' initializer { $$ = NodeList{init_declarator(fe, $1.head, $3, @$), $1.tail}; }
    ;

init_declarator_any
    : declarator_any
    | declarator_any '=' initializer { $$ = NodeList{init_declarator(fe, $1.head, $3, @$), $1.tail}; }
    ;

storage_class_specifier
    : TYPEDEF { $$ = STORAGE_TYPEDEF; }
    | EXTERN { $$ = STORAGE_EXTERN; }
    | STATIC { $$ = STORAGE_STATIC; }
    | AUTO { $$ = STORAGE_AUTO; }
    | REGISTER { $$ = STORAGE_REGISTER; }
    ;

prime_type_specifier
    : VOID { $$ = keyword_type(TYPE_VOID); }
    | CHAR { $$ = keyword_type(TYPE_CHAR); }
    | SHORT { $$ = keyword_type(TYPE_SHORT); }
    | INT { $$ = keyword_type(TYPE_INT); }
    | LONG { $$ = keyword_type(TYPE_LONG); }
    | FLOAT { $$ = keyword_type(TYPE_FLOAT); }
    | DOUBLE { $$ = keyword_type(TYPE_DOUBLE); }
    | SIGNED { $$ = keyword_type(TYPE_SIGNED); }
    | UNSIGNED { $$ = keyword_type(TYPE_UNSIGNED); }
    | BOOL { $$ = keyword_type(TYPE_BOOL); }
    | COMPLEX { $$ = keyword_type(TYPE_COMPLEX); }
    | IMAGINARY { $$ = keyword_type(TYPE_IMAGINARY); }
    | INT8 { $$ = keyword_type(TYPE_INT8); }
    | INT16 { $$ = keyword_type(TYPE_INT16); }
    | INT32 { $$ = keyword_type(TYPE_INT32); }
    | INT64 { $$ = keyword_type(TYPE_INT64); }
    ;

prime_type_specifier_list
    : prime_type_specifier
    | prime_type_specifier_list prime_type_specifier { $$ = combine_type_bits(fe, $1, $2, @$); }
    ;

type_specifier
    : prime_type_specifier_list
    | tagged_type_specifier
    | TYPE_IDENT { $$ = referenced_type($1); }
    ;

tagged_type_specifier
    : struct_or_union_specifier { $$ = referenced_type($1); }
    | enum_specifier { $$ = referenced_type($1); }
    ;

struct_or_union_specifier
    : struct_or_union anyidentifier '{' { open_scope(fe); } struct_declaration_list '}'
        { ScopeTable* members = close_scope(fe);
          $$ = make_struct(fe, $1, &$2, $5.head, members, @$); }
    | struct_or_union '{' { open_scope(fe); } struct_declaration_list '}'
        { ScopeTable* members = close_scope(fe);
          $$ = make_struct(fe, $1, nullptr, $4.head, members, @$); }
    | struct_or_union anyidentifier
        { $$ = named(fe, NODE_STRUCT, $2, @$); $$->tag = $1.tag; set_tagged_declspec($$, $1.declspec_text); }
    ;

struct_or_union
    : STRUCT { $$ = TagKeyword{TAG_STRUCT, nullptr}; }
    | UNION { $$ = TagKeyword{TAG_UNION, nullptr}; }
    | STRUCT declspec_list { $$ = TagKeyword{TAG_STRUCT, $2.declspec_text}; }
    | UNION declspec_list { $$ = TagKeyword{TAG_UNION, $2.declspec_text}; }
    ;

declspec_list
    : DECLSPEC
    | declspec_list DECLSPEC { $$ = join_qualifiers(fe, $1, $2); }
    ;

struct_declaration_list
    : struct_declaration { $$ = $1 ? append_cell(fe, NodeList{}, LIST_MEMBERS, $1) : NodeList{}; }
    | struct_declaration_list struct_declaration { $$ = $2 ? append_cell(fe, $1, LIST_MEMBERS, $2) : $1; }
    ;

struct_declaration
    : type_qualifier_list struct_declarator_list ';'
        { $$ = make_declaration(fe, qualifier_modifier(fe, $1, @1), $2.head); }
    | type_qualifier_list tagged_type_specifier type_qualifier_list struct_declarator_list_any ';'
        { $$ = build_declaration(fe, qualifier_modifier(fe, $1, @1), $2, qualifier_modifier(fe, $3, @3), $4, @$); }
    | type_qualifier_list TYPE_IDENT type_qualifier_list struct_declarator_list_any ';'
        { $$ = build_declaration(fe, qualifier_modifier(fe, $1, @1), referenced_type($2), qualifier_modifier(fe, $3, @3), $4, @$); }
    | type_qualifier_list prime_type_specifier_list type_qualifier_list struct_declarator_list_any ';'
        { $$ = build_declaration(fe, qualifier_modifier(fe, $1, @1), $2, qualifier_modifier(fe, $3, @3), $4, @$); }
    | type_qualifier_list tagged_type_specifier struct_declarator_list_any ';'
        { $$ = build_declaration(fe, qualifier_modifier(fe, $1, @1), $2, nullptr, $3, @$); }
    | type_qualifier_list TYPE_IDENT struct_declarator_list_any ';'
        { $$ = build_declaration(fe, qualifier_modifier(fe, $1, @1), referenced_type($2), nullptr, $3, @$); }
    | type_qualifier_list prime_type_specifier_list struct_declarator_list_any ';'
        { $$ = build_declaration(fe, qualifier_modifier(fe, $1, @1), $2, nullptr, $3, @$); }
    | tagged_type_specifier type_qualifier_list struct_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, $1, qualifier_modifier(fe, $2, @2), $3, @$); }
    | TYPE_IDENT type_qualifier_list struct_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, referenced_type($1), qualifier_modifier(fe, $2, @2), $3, @$); }
    | prime_type_specifier_list type_qualifier_list struct_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, $1, qualifier_modifier(fe, $2, @2), $3, @$); }
    | prime_type_specifier_list struct_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, $1, nullptr, $2, @$); }
    | TYPE_IDENT struct_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, referenced_type($1), nullptr, $2, @$); }
    | tagged_type_specifier struct_declarator_list_any ';'
        { $$ = build_declaration(fe, nullptr, $1, nullptr, $2, @$); }
    | tagged_type_specifier ';'
        { $$ = make_anonymous_member(fe, add_type_spec(fe, nullptr, $1, @1)); }
    | type_qualifier_list tagged_type_specifier ';'
        { $$ = make_anonymous_member(fe, declaration_specifiers(fe, qualifier_modifier(fe, $1, @1), $2, nullptr, @$)); }
    /* "union { ... } __declspec(align(8));" */
    | tagged_type_specifier type_qualifier_list ';'
        { $$ = make_anonymous_member(fe, declaration_specifiers(fe, nullptr, $1, qualifier_modifier(fe, $2, @2), @$)); }
    | prime_type_specifier_list ';'
        { $$ = declaration_without_declarator(fe, nullptr, $1, nullptr, @$); }
    | TYPE_IDENT ';' { $$ = make_typedef_name_member(fe, $1, @$); }
    | static_assertion { $$ = nullptr; }
    | ';' { $$ = nullptr; }
    ;

struct_declarator_list
    : struct_declarator { $$ = append_cell(fe, NodeList{}, LIST_DECLARATORS, $1.head); }
    | struct_declarator_list ',' struct_declarator { $$ = append_cell(fe, $1, LIST_DECLARATORS, $3.head); }
    ;

struct_declarator_list_any
    : struct_declarator_any { $$ = append_cell(fe, NodeList{}, LIST_DECLARATORS, $1.head); }
    | struct_declarator_list_any ',' struct_declarator_any { $$ = append_cell(fe, $1, LIST_DECLARATORS, $3.head); }
    ;

struct_declarator
    : declarator
    | ':' constant_expression { $$ = single(bitfield(fe, 1, $2, @$)); }
    | declarator ':' constant_expression { $$ = append_to_chain($1, bitfield(fe, 0, $3, @$)); }
    ;

struct_declarator_any
    : declarator_any
    | ':' constant_expression { $$ = single(bitfield(fe, 1, $2, @$)); }
    | declarator_any ':' constant_expression { $$ = append_to_chain($1, bitfield(fe, 0, $3, @$)); }
    ;

enum_specifier
    : enum_keyword '{' enumerator_list '}' { $$ = make_enum(fe, $1, nullptr, $3.head, @$); }
    | enum_keyword anyidentifier '{' enumerator_list '}' { $$ = make_enum(fe, $1, &$2, $4.head, @$); }
    | enum_keyword '{' enumerator_list ',' '}' { $$ = make_enum(fe, $1, nullptr, $3.head, @$); }
    | enum_keyword anyidentifier '{' enumerator_list ',' '}' { $$ = make_enum(fe, $1, &$2, $4.head, @$); }
    | enum_keyword anyidentifier
        { $$ = named(fe, NODE_ENUM, $2, @$); $$->tag = TAG_ENUM; set_tagged_declspec($$, $1.declspec_text); }
    ;

enum_keyword
    : ENUM { $$ = TagKeyword{TAG_ENUM, nullptr}; }
    | ENUM declspec_list { $$ = TagKeyword{TAG_ENUM, $2.declspec_text}; }
    ;

enumerator_list
    : enumerator { $$ = append_cell(fe, NodeList{}, LIST_ENUMERATORS, $1); }
    | enumerator_list ',' enumerator { $$ = append_cell(fe, $1, LIST_ENUMERATORS, $3); }
    ;

enumerator
    : anyidentifier { $$ = make_enumerator(fe, $1, nullptr, @$); }
    | anyidentifier '=' constant_expression { $$ = make_enumerator(fe, $1, $3, @$); }
    ;

type_qualifier
    : CONST { $$ = Qualifiers{QUAL_CONST, nullptr}; }
    | RESTRICT { $$ = Qualifiers{QUAL_RESTRICT, nullptr}; }
    | VOLATILE { $$ = Qualifiers{QUAL_VOLATILE, nullptr}; }
    | calling_convention
    | DECLSPEC
    ;

calling_convention
    : STDCALL { $$ = Qualifiers{QUAL_STDCALL, nullptr}; }
    | CDECL { $$ = Qualifiers{QUAL_CDECL, nullptr}; }
    | FASTCALL { $$ = Qualifiers{QUAL_FASTCALL, nullptr}; }
    | VECTORCALL { $$ = Qualifiers{QUAL_VECTORCALL, nullptr}; }
    | THISCALL { $$ = Qualifiers{QUAL_THISCALL, nullptr}; }
    | CLRCALL { $$ = Qualifiers{QUAL_CLRCALL, nullptr}; }
    ;

calling_convention_list
    : calling_convention
    | calling_convention_list calling_convention { $$ = join_qualifiers(fe, $1, $2); }
    ;

type_qualifier_list
    : type_qualifier
    | type_qualifier_list type_qualifier { $$ = join_qualifiers(fe, $1, $2); }
    ;

function_specifier
    : INLINE { $$ = Qualifiers{QUAL_INLINE, nullptr}; }
    | M_INLINE { $$ = Qualifiers{QUAL_MS_INLINE, nullptr}; }
    | FORCEINLINE { $$ = Qualifiers{QUAL_FORCEINLINE, nullptr}; }
    ;

declarator
    : pointer direct_declarator { $$ = attach_pointer($2, $1); }
    | direct_declarator
    ;

declarator_any
    : pointer direct_declarator_any { $$ = attach_pointer($2, $1); }
    | direct_declarator_any
    ;

direct_declarator
    : IDENTIFIER { $$ = single(named(fe, NODE_DECLARATOR, $1, @$)); }
    | '(' declarator ')' { $$ = $2; }
    | CONVENTION_PAREN calling_convention_list pointer direct_declarator ')'
        { $$ = attach_pointer($4, convention_before_star($3, $2)); }
    | CONVENTION_PAREN calling_convention_list direct_declarator ')' { $$ = convention_before_name($3, $2); }
    | direct_declarator '[' assignment_expression ']'
        { SyntaxNode* a = node(fe, NODE_ARRAY, @$); set_array_size(a, $3); $$ = append_to_chain($1, a); }
    | direct_declarator '[' ']' { $$ = append_to_chain($1, node(fe, NODE_ARRAY, @$)); }
    | direct_declarator '[' '*' ']'
    | direct_declarator '(' { open_scope(fe); } parameter_type_list ')'
        { $$ = append_to_chain($1, closed_function(fe, $4.head, @$)); }
    | direct_declarator '(' { open_scope(fe); } identifier_list ')'
        { $$ = append_to_chain($1, closed_function(fe, $4.head, @$)); }
    | direct_declarator '(' ')' { $$ = append_to_chain($1, empty_function(fe, @$)); }
    ;

/* After a type, a typedef name declared again may stand behind a "*" in
   parentheses as well ("typedef int (__cdecl *T)(void);" a second time). */
direct_declarator_any
    : anyidentifier { $$ = single(named(fe, NODE_DECLARATOR, $1, @$)); }
    | '(' direct_declarator ')' { $$ = $2; }
    | '(' pointer direct_declarator_any ')' { $$ = attach_pointer($3, $2); }
    | CONVENTION_PAREN calling_convention_list pointer direct_declarator_any ')'
        { $$ = attach_pointer($4, convention_before_star($3, $2)); }
    | CONVENTION_PAREN calling_convention_list direct_declarator ')' { $$ = convention_before_name($3, $2); }
    | direct_declarator_any '[' assignment_expression ']'
        { SyntaxNode* a = node(fe, NODE_ARRAY, @$); set_array_size(a, $3); $$ = append_to_chain($1, a); }
    | direct_declarator_any '[' ']' { $$ = append_to_chain($1, node(fe, NODE_ARRAY, @$)); }
    | direct_declarator_any '[' '*' ']'
    | direct_declarator_any '(' { open_scope(fe); } parameter_type_list ')'
        { $$ = append_to_chain($1, closed_function(fe, $4.head, @$)); }
    | direct_declarator_any '(' { open_scope(fe); } identifier_list ')'
        { $$ = append_to_chain($1, closed_function(fe, $4.head, @$)); }
    | direct_declarator_any '(' ')' { $$ = append_to_chain($1, empty_function(fe, @$)); }
    ;

pointer
    : '*' { $$ = single(pointer_node(fe, Qualifiers{0, nullptr}, @$)); }
    | '*' type_qualifier_list { $$ = single(pointer_node(fe, $2, @$)); }
    | '*' pointer { $$ = prepend_pointer(pointer_node(fe, Qualifiers{0, nullptr}, @$), $2); }
    | '*' type_qualifier_list pointer { $$ = prepend_pointer(pointer_node(fe, $2, @$), $3); }
    ;

parameter_type_list
    : parameter_list
    | parameter_list ',' ELLIPSIS { $$ = append_cell(fe, $1, LIST_PARAMETERS, nullptr, @3); }
    ;

parameter_list
    : parameter_declaration { $$ = append_cell(fe, NodeList{}, LIST_PARAMETERS, $1); }
    | parameter_list ',' parameter_declaration { $$ = append_cell(fe, $1, LIST_PARAMETERS, $3); }
    ;

parameter_declaration
    : declaration_modifier_list declarator { $$ = declare_parameter(fe, $1, &$2); }
    | declaration_modifier_list abstract_declarator { $$ = declare_parameter(fe, $1, &$2); }
    | declaration_modifier_list tagged_type_specifier declaration_modifier_list parameter_declaration_sub
        { $$ = parameter(fe, $1, $2, $3, &$4, @$); }
    | declaration_modifier_list TYPE_IDENT declaration_modifier_list parameter_declaration_sub
        { $$ = parameter(fe, $1, referenced_type($2), $3, &$4, @$); }
    | declaration_modifier_list prime_type_specifier_list declaration_modifier_list parameter_declaration_sub
        { $$ = parameter(fe, $1, $2, $3, &$4, @$); }
    | tagged_type_specifier declaration_modifier_list parameter_declaration_sub
        { $$ = parameter(fe, nullptr, $1, $2, &$3, @$); }
    | TYPE_IDENT declaration_modifier_list parameter_declaration_sub
        { $$ = parameter(fe, nullptr, referenced_type($1), $2, &$3, @$); }
    | prime_type_specifier_list declaration_modifier_list parameter_declaration_sub
        { $$ = parameter(fe, nullptr, $1, $2, &$3, @$); }
    | declaration_modifier_list tagged_type_specifier parameter_declaration_sub
        { $$ = parameter(fe, $1, $2, nullptr, &$3, @$); }
    | declaration_modifier_list TYPE_IDENT parameter_declaration_sub
        { $$ = parameter(fe, $1, referenced_type($2), nullptr, &$3, @$); }
    | declaration_modifier_list prime_type_specifier_list parameter_declaration_sub
        { $$ = parameter(fe, $1, $2, nullptr, &$3, @$); }
    | tagged_type_specifier parameter_declaration_sub
        { $$ = parameter(fe, nullptr, $1, nullptr, &$2, @$); }
    | TYPE_IDENT parameter_declaration_sub
        { $$ = parameter(fe, nullptr, referenced_type($1), nullptr, &$2, @$); }
    | prime_type_specifier_list parameter_declaration_sub
        { $$ = parameter(fe, nullptr, $1, nullptr, &$2, @$); }
    | declaration_modifier_list { $$ = declare_parameter(fe, $1, nullptr); }
    | prime_type_specifier_list { $$ = parameter(fe, nullptr, $1, nullptr, nullptr, @$); }
    | TYPE_IDENT { $$ = parameter(fe, nullptr, referenced_type($1), nullptr, nullptr, @$); }
    | tagged_type_specifier { $$ = parameter(fe, nullptr, $1, nullptr, nullptr, @$); }
    /* A qualifier before the type of a parameter without name ("const int"). */
    | declaration_modifier_list prime_type_specifier_list { $$ = parameter(fe, $1, $2, nullptr, nullptr, @$); }
    | declaration_modifier_list TYPE_IDENT { $$ = parameter(fe, $1, referenced_type($2), nullptr, nullptr, @$); }
    | declaration_modifier_list tagged_type_specifier { $$ = parameter(fe, $1, $2, nullptr, nullptr, @$); }
    /* A qualifier after the type of a parameter without name ("int const"). */
    | declaration_modifier_list prime_type_specifier_list declaration_modifier_list
        { $$ = parameter(fe, $1, $2, $3, nullptr, @$); }
    | declaration_modifier_list TYPE_IDENT declaration_modifier_list
        { $$ = parameter(fe, $1, referenced_type($2), $3, nullptr, @$); }
    | declaration_modifier_list tagged_type_specifier declaration_modifier_list
        { $$ = parameter(fe, $1, $2, $3, nullptr, @$); }
    | prime_type_specifier_list declaration_modifier_list { $$ = parameter(fe, nullptr, $1, $2, nullptr, @$); }
    | TYPE_IDENT declaration_modifier_list { $$ = parameter(fe, nullptr, referenced_type($1), $2, nullptr, @$); }
    | tagged_type_specifier declaration_modifier_list { $$ = parameter(fe, nullptr, $1, $2, nullptr, @$); }
    ;

parameter_declaration_sub
    : declarator_any
    | abstract_declarator
    ;

identifier_list
    : IDENTIFIER { $$ = append_cell(fe, NodeList{}, LIST_IDENTIFIERS, named(fe, NODE_DECLARATOR, $1, @1)); }
    | identifier_list ',' IDENTIFIER { $$ = append_cell(fe, $1, LIST_IDENTIFIERS, named(fe, NODE_DECLARATOR, $3, @3)); }
    ;

type_name
    : type_specifier { $$ = add_type_spec(fe, nullptr, $1, @$); }
    | type_specifier abstract_declarator { $$ = declare_parameter(fe, add_type_spec(fe, nullptr, $1, @$), &$2); }
    | type_qualifier { $$ = qualifier_modifier(fe, $1, @$); }
    | type_qualifier abstract_declarator { $$ = declare_parameter(fe, qualifier_modifier(fe, $1, @$), &$2); }
    | type_qualifier_list type_specifier
        { $$ = declaration_specifiers(fe, qualifier_modifier(fe, $1, @1), $2, nullptr, @$); }
    | type_qualifier_list type_specifier abstract_declarator
        { $$ = declare_parameter(fe, declaration_specifiers(fe, qualifier_modifier(fe, $1, @1), $2, nullptr, @$), &$3); }
    | type_specifier type_qualifier_list
        { $$ = declaration_specifiers(fe, nullptr, $1, qualifier_modifier(fe, $2, @2), @$); }
    | type_specifier type_qualifier_list abstract_declarator
        { $$ = declare_parameter(fe, declaration_specifiers(fe, nullptr, $1, qualifier_modifier(fe, $2, @2), @$), &$3); }
    ;

abstract_declarator
    : pointer
    | direct_abstract_declarator
    | pointer direct_abstract_declarator { $$ = attach_pointer($2, $1); }
    ;

direct_abstract_declarator
    : '(' abstract_declarator ')' { $$ = $2; }
    | CONVENTION_PAREN calling_convention_list pointer ')' { $$ = convention_before_star($3, $2); }
    | CONVENTION_PAREN calling_convention_list pointer direct_abstract_declarator ')'
        { $$ = attach_pointer($4, convention_before_star($3, $2)); }
    | '[' ']' { $$ = single(node(fe, NODE_ARRAY, @$)); }
    | '[' assignment_expression ']' { SyntaxNode* a = node(fe, NODE_ARRAY, @$); set_array_size(a, $2); $$ = single(a); }
    | direct_abstract_declarator '[' ']' { $$ = append_to_chain($1, node(fe, NODE_ARRAY, @$)); }
    | direct_abstract_declarator '[' assignment_expression ']'
        { SyntaxNode* a = node(fe, NODE_ARRAY, @$); set_array_size(a, $3); $$ = append_to_chain($1, a); }
    | direct_abstract_declarator '[' '*' ']'
    | '(' ')' { $$ = single(empty_function(fe, @$)); }
    | '(' { open_scope(fe); } parameter_type_list ')' { $$ = single(closed_function(fe, $3.head, @$)); }
    | direct_abstract_declarator '(' ')' { $$ = append_to_chain($1, empty_function(fe, @$)); }
    | direct_abstract_declarator '(' { open_scope(fe); } parameter_type_list ')'
        { $$ = append_to_chain($1, closed_function(fe, $4.head, @$)); }
    ;

initializer
    : assignment_expression
    | '{' initializer_list '}' { $$ = $2.head; }
    | '{' initializer_list ',' '}' { $$ = $2.head; }
    ;

initializer_list
    : designation initializer { $$ = append_cell(fe, NodeList{}, LIST_INITIALIZERS, init_item(fe, $1, $2, @$)); }
    | initializer { $$ = append_cell(fe, NodeList{}, LIST_INITIALIZERS, init_item(fe, nullptr, $1, @$)); }
    | initializer_list ',' designation initializer
        { $$ = append_cell(fe, $1, LIST_INITIALIZERS, init_item(fe, $3, $4, @$)); }
    | initializer_list ',' initializer
        { $$ = append_cell(fe, $1, LIST_INITIALIZERS, init_item(fe, nullptr, $3, @$)); }
    ;

designation
    : designator_list '=' { $$ = $1; }
    ;

designator_list
    : designator { $$ = $1; set_previous_designator($$, nullptr); }
    | designator_list designator { $$ = $2; set_previous_designator($$, $1); }
    ;

designator
    : '[' constant_expression ']' { $$ = binary(fe, NODE_SUBSCRIPT, 0, nullptr, $2, @$); }
    | '.' anyidentifier { $$ = named(fe, NODE_DOT, $2, @$); }
    ;

statement
    : labeled_statement
    | compound_statement
    | expression_statement
    | selection_statement
    | iteration_statement
    | jump_statement
    | try_statement
    | asm_statement
    ;

asm_statement
    : ASM { $$ = node(fe, NODE_ASM, @$); set_asm_text($$, $1); }
    ;

labeled_statement
    : anyidentifier ':' statement { $$ = make_label(fe, $1, $3, @$); }
    | CASE constant_expression ':' statement { $$ = binary(fe, NODE_CASE, 0, $2, $4, @$); }
    | DEFAULT ':' statement { $$ = binary(fe, NODE_CASE, 0, nullptr, $3, @$); }
    ;

compound_statement
    : '{' { open_scope(fe); } '}' { $$ = compound(fe, nullptr, @$); }
    | '{' { open_scope(fe); } block_item_list '}' { $$ = compound(fe, $3.head, @$); }
    ;

block_item_list
    : block_item { $$ = $1 ? append_cell(fe, NodeList{}, LIST_BLOCK_ITEMS, $1) : NodeList{}; }
    | block_item_list block_item { $$ = $2 ? append_cell(fe, $1, LIST_BLOCK_ITEMS, $2) : $1; }
    ;

block_item
    : declaration
    | statement
    ;

expression_statement
    : ';' { $$ = unary(fe, NODE_EXPR_STMT, 0, nullptr, @$); }
    | expression ';' { $$ = unary(fe, NODE_EXPR_STMT, 0, $1.head, @$); }
    ;

selection_statement
    : IF '(' expression ')' statement %prec LOWER_THAN_ELSE { $$ = binary(fe, NODE_IF, 0, $3.head, $5, @$); }
    | IF '(' expression ')' statement ELSE statement
        { SyntaxNode* branches = binary(fe, NODE_ELSE, 0, $5, $7, SourceLocation{});
          $$ = binary(fe, NODE_IF, 0, $3.head, branches, @$); }
    | SWITCH '(' expression ')' statement { $$ = binary(fe, NODE_SWITCH, 0, $3.head, $5, @$); }
    ;

iteration_statement
    : WHILE '(' expression ')' statement { $$ = binary(fe, NODE_WHILE, 0, $3.head, $5, @$); }
    | DO statement WHILE '(' expression ')' ';' { $$ = binary(fe, NODE_DO, 0, $5.head, $2, @$); }
    | FOR '(' iteration_statement_sub expression_statement expression ')' statement
        { SyntaxNode* tail = binary(fe, NODE_FOR_TAIL, 0, $5.head, $7, SourceLocation{});
          SyntaxNode* head = binary(fe, NODE_FOR_HEAD, 0, $3, $4, SourceLocation{});
          $$ = binary(fe, NODE_FOR, 0, head, tail, @$); }
    | FOR '(' iteration_statement_sub expression_statement ')' statement
        { SyntaxNode* tail = binary(fe, NODE_FOR_TAIL, 0, nullptr, $6, SourceLocation{});
          SyntaxNode* head = binary(fe, NODE_FOR_HEAD, 0, $3, $4, SourceLocation{});
          $$ = binary(fe, NODE_FOR, 0, head, tail, @$); }
    ;

iteration_statement_sub
    : expression_statement
    | declaration
    ;

jump_statement
    : GOTO anyidentifier ';' { $$ = named(fe, NODE_GOTO, $2, @$); }
    | CONTINUE ';' { $$ = node(fe, NODE_CONTINUE, @$); }
    | BREAK ';' { $$ = node(fe, NODE_BREAK, @$); }
    | RETURN ';' { $$ = unary(fe, NODE_RETURN, 0, nullptr, @$); }
    | RETURN expression ';' { $$ = unary(fe, NODE_RETURN, 0, $2.head, @$); }
    | LEAVE { $$ = node(fe, NODE_LEAVE, @$); }
    ;

try_statement
    : TRY compound_statement FINALLY compound_statement { $$ = binary(fe, NODE_TRY_FINALLY, 0, $2, $4, @$); }
    | TRY compound_statement EXCEPT '(' expression ')' compound_statement
        { SyntaxNode* handler = binary(fe, NODE_EXCEPT, 0, $5.head, $7, @$);
          $$ = binary(fe, NODE_TRY_EXCEPT, 0, $2, handler, @$); }
    ;

translation_unit
    : external_declaration
        { $$ = $1 ? append_cell(fe, NodeList{}, LIST_EXTERNALS, $1) : NodeList{}; fe.current_externals = $$; }
    | translation_unit external_declaration
        { $$ = $2 ? append_cell(fe, $1, LIST_EXTERNALS, $2) : $1; fe.current_externals = $$; }
    ;

external_declaration
    : function_definition
    | declaration
    | pragma
    | ';' { $$ = nullptr; }
    ;

function_definition
    : declaration_modifier_list declarator declaration_list function_body
        { $$ = make_function_definition(fe, $1, $2, $3.head, $4, @$); }
    | declaration_modifier_list declarator function_body
        { $$ = make_function_definition(fe, $1, $2, nullptr, $3, @$); }
    | declaration_modifier_list tagged_type_specifier declaration_modifier_list declarator_any declaration_list function_body
        { $$ = definition(fe, $1, $2, $3, $4, $5.head, $6, @$); }
    | declaration_modifier_list TYPE_IDENT declaration_modifier_list declarator_any declaration_list function_body
        { $$ = definition(fe, $1, referenced_type($2), $3, $4, $5.head, $6, @$); }
    | declaration_modifier_list prime_type_specifier_list declaration_modifier_list declarator_any declaration_list function_body
        { $$ = definition(fe, $1, $2, $3, $4, $5.head, $6, @$); }
    | tagged_type_specifier declaration_modifier_list declarator_any declaration_list function_body
        { $$ = definition(fe, nullptr, $1, $2, $3, $4.head, $5, @$); }
    | TYPE_IDENT declaration_modifier_list declarator_any declaration_list function_body
        { $$ = definition(fe, nullptr, referenced_type($1), $2, $3, $4.head, $5, @$); }
    | prime_type_specifier_list declaration_modifier_list declarator_any declaration_list function_body
        { $$ = definition(fe, nullptr, $1, $2, $3, $4.head, $5, @$); }
    | declaration_modifier_list tagged_type_specifier declarator_any declaration_list function_body
        { $$ = definition(fe, $1, $2, nullptr, $3, $4.head, $5, @$); }
    | declaration_modifier_list TYPE_IDENT declarator_any declaration_list function_body
        { $$ = definition(fe, $1, referenced_type($2), nullptr, $3, $4.head, $5, @$); }
    | declaration_modifier_list prime_type_specifier_list declarator_any declaration_list function_body
        { $$ = definition(fe, $1, $2, nullptr, $3, $4.head, $5, @$); }
    | tagged_type_specifier declarator_any declaration_list function_body
        { $$ = definition(fe, nullptr, $1, nullptr, $2, $3.head, $4, @$); }
    | TYPE_IDENT declarator_any declaration_list function_body
        { $$ = definition(fe, nullptr, referenced_type($1), nullptr, $2, $3.head, $4, @$); }
    | prime_type_specifier_list declarator_any declaration_list function_body
        { $$ = definition(fe, nullptr, $1, nullptr, $2, $3.head, $4, @$); }
    | declaration_modifier_list tagged_type_specifier declaration_modifier_list declarator_any function_body
        { $$ = definition(fe, $1, $2, $3, $4, nullptr, $5, @$); }
    | declaration_modifier_list TYPE_IDENT declaration_modifier_list declarator_any function_body
        { $$ = definition(fe, $1, referenced_type($2), $3, $4, nullptr, $5, @$); }
    | declaration_modifier_list prime_type_specifier_list declaration_modifier_list declarator_any function_body
        { $$ = definition(fe, $1, $2, $3, $4, nullptr, $5, @$); }
    | tagged_type_specifier declaration_modifier_list declarator_any function_body
        { $$ = definition(fe, nullptr, $1, $2, $3, nullptr, $4, @$); }
    | TYPE_IDENT declaration_modifier_list declarator_any function_body
        { $$ = definition(fe, nullptr, referenced_type($1), $2, $3, nullptr, $4, @$); }
    | prime_type_specifier_list declaration_modifier_list declarator_any function_body
        { $$ = definition(fe, nullptr, $1, $2, $3, nullptr, $4, @$); }
    | declaration_modifier_list tagged_type_specifier declarator_any function_body
        { $$ = definition(fe, $1, $2, nullptr, $3, nullptr, $4, @$); }
    | declaration_modifier_list TYPE_IDENT declarator_any function_body
        { $$ = definition(fe, $1, referenced_type($2), nullptr, $3, nullptr, $4, @$); }
    | declaration_modifier_list prime_type_specifier_list declarator_any function_body
        { $$ = definition(fe, $1, $2, nullptr, $3, nullptr, $4, @$); }
    | tagged_type_specifier declarator_any function_body
        { $$ = definition(fe, nullptr, $1, nullptr, $2, nullptr, $3, @$); }
    | TYPE_IDENT declarator_any function_body
        { $$ = definition(fe, nullptr, referenced_type($1), nullptr, $2, nullptr, $3, @$); }
    | prime_type_specifier_list declarator_any function_body
        { $$ = definition(fe, nullptr, $1, nullptr, $2, nullptr, $3, @$); }
    ;

function_body
    : compound_statement
    ;

declaration_list
    : declaration { $$ = $1 ? append_cell(fe, NodeList{}, LIST_KR_DECLARATIONS, $1) : NodeList{}; }
    | declaration_list declaration { $$ = $2 ? append_cell(fe, $1, LIST_KR_DECLARATIONS, $2) : $1; }
    ;

%%

namespace {

int yylex(YYSTYPE* value, YYLTYPE* location, FrontEnd& fe) {
    int token = next_token(fe);
    *location = fe.token_location;
    const NodeWord* words = fe.token_value;
    switch (token) {
    case TOK_IDENTIFIER: value->name = NamePair{words[0].text, words[1].number}; break;
    case TOK_TYPE_IDENT: value->node = words[0].node; break;
    case TOK_CONSTANT: std::memcpy(value->words, words, sizeof value->words); break;
    case TOK_STRING_LITERAL: value->string = StringValue{words[0].text, words[1].number}; break;
    case TOK_PRAGMA:
    case TOK_ASM: value->text = words[0].text; break;
    case TOK_DECLSPEC: value->quals = Qualifiers{static_cast<uint32_t>(words[0].number), words[1].text}; break;
    default: break;
    }
    return token;
}

void yyerror(YYLTYPE* location, FrontEnd& fe, const char* message) {
    report_message(fe.diag, msg::SYNTAX_ERROR, "%s", location, message);
}

const char* token_display_name(yysymbol_kind_t symbol) {
    if (symbol == YYSYMBOL_YYUNDEF) return "$undefined";
    return yysymbol_name(symbol);
}

}  // namespace

// The message names the unexpected token and, when the state allows at
// most four, the tokens it would have accepted.
static int yyreport_syntax_error(const yypcontext_t* context, FrontEnd& fe) {
    constexpr int MAX_EXPECTED = 4;
    std::string message = "syntax error";
    yysymbol_kind_t lookahead = yypcontext_token(context);
    if (!yypact_value_is_default(yypact[+*context->yyssp]) && lookahead != YYSYMBOL_YYEMPTY) {
        message += ", unexpected ";
        message += token_display_name(lookahead);
        yysymbol_kind_t expected[MAX_EXPECTED];
        int count = yypcontext_expected_tokens(context, expected, MAX_EXPECTED);
        for (int i = 0; i < count; ++i) {
            message += i == 0 ? ", expecting " : " or ";
            message += token_display_name(expected[i]);
        }
    }
    report_message(fe.diag, msg::SYNTAX_ERROR, "%s", yypcontext_location(context), message.c_str());
    return 0;
}

namespace tarnwick {

int parse_header(FrontEnd& fe) {
    fe.token_location.first_line = 1;
    fe.token_location.first_column = 1;
    fe.token_location.last_line = 1;
    fe.token_location.last_column = 1;
    return yyparse(fe);
}

}  // namespace tarnwick
