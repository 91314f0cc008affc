// Declarations, parameters, errors with their positions, and the trap warnings.

#include <gtest/gtest.h>

#include "ZscTestHelpers.h"

using namespace zun::zsc;

namespace {

// The first error of a compile, formatted as the command line prints it.
std::string FirstError(const std::string& src) {
    // Compiles the source, requires that it fails and yields no classes, then formats the first
    // diagnostic flagged as an error; warnings listed before it are skipped, and an empty result
    // makes the caller's equality check fail.
    CompileResult r = CompileText(src, "t.zs");
    EXPECT_FALSE(r.Ok) << src;
    EXPECT_TRUE(r.Classes.empty());
    for (const auto& d : r.Diag.Items)
        if (d.Error) return r.Diag.Format(d);
    return "";
}

// Requires a successful compile and collects only the non-error diagnostics, formatted, in the
// order the compiler recorded them.
std::vector<std::string> Warnings(const std::string& src) {
    CompileResult r = CompileText(src, "t.zs");
    EXPECT_TRUE(r.Ok) << r.Diag.FormatAll();
    std::vector<std::string> out;
    for (const auto& d : r.Diag.Items)
        if (!d.Error) out.push_back(r.Diag.Format(d));
    return out;
}

// Substring search, so a test can check just the start of a long warning instead of its full text.
bool Has(const std::vector<std::string>& lines, const std::string& fragment) {
    for (const auto& l : lines)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace

// B's parent list may name a class the file never declares ('Elsewhere'), and B may redeclare 'f',
// which A already has, because duplicates are only refused within one class.
TEST(ZscDeclarations, ClassesParentsFunctionsAndInitialiser) {
    CompileResult r = CompileText(
        "class A { x = 1; func f() { } }\n"
        "class B : A, Elsewhere {\n"
        "  y = 2;\n"
        "  func g() { return 1; }\n"
        "  func f = super;\n"
        "  func h = super(A);\n"
        "  z = 3;\n"
        "}\n",
        "t.zs");
    ASSERT_TRUE(r.Ok) << r.Diag.FormatAll();
    ASSERT_EQ(r.Classes.size(), 2u);
    // Classes come back in source order, so index 1 is B.
    const ClassRecord& b = r.Classes[1];
    EXPECT_EQ(b.Name, "B");
    EXPECT_EQ(b.Parents, (std::vector<std::string>{"A", "Elsewhere"}));
    // The 'super' declarations keep their source place among ordinary functions: g, then f, then
    // h, while the assignments to y and z go to the initialiser instead.
    ASSERT_EQ(b.Functions.size(), 3u);
    EXPECT_EQ(b.Functions[0].Name, "g");
    EXPECT_FALSE(b.Functions[0].Super);
    EXPECT_EQ(b.Functions[1].Name, "f");
    EXPECT_TRUE(b.Functions[1].Super);
    EXPECT_TRUE(b.Functions[1].Params.empty());
    EXPECT_TRUE(b.Functions[1].Body.empty());
    // 'super(A)' keeps the named class as a single parameter of type code 0 whose name is the
    // class name.
    EXPECT_TRUE(b.Functions[2].Super);
    ASSERT_EQ(b.Functions[2].Params.size(), 1u);
    EXPECT_EQ(b.Functions[2].Params[0].Name, "A");
    EXPECT_EQ(b.Functions[2].Params[0].Typ, 0);
    // Class-level statements in source order form the initialiser.
    EXPECT_EQ(zun::test::ToHex(b.Init.Body),
              zun::test::ToHex(zun::test::Hex("04 " + test::Var("y") + test::Int(2) + "04 " + test::Var("z") +
                                              test::Int(3))));
    EXPECT_TRUE(b.Init.Name.empty());
    // Not even a warning is expected for this source.
    EXPECT_TRUE(r.Diag.Items.empty()) << r.Diag.FormatAll();
}

// The type codes checked here are 0 for untyped or var, 1 bool, 2 byte, 3 int, 4 float, 5 text, 6
// array and 7 object; an untyped parameter takes the type of its default literal.
TEST(ZscDeclarations, ParameterTypesAndDefaults) {
    CompileResult r = CompileText(
        "class T { func f(a, b = 5, c = 1.5, d = \"x\", e = 'y', g = true, h = 0b3, i = [1, \"a\", [2.5]],"
        " int j, int k = -2, byte l = 7, float m = 2, var n = 1.5, var o = true, var p = 7, var q = 'w',"
        " int r = 0b9, array s, object t, str u, bool v, array w = []) { } }",
        "t.zs");
    ASSERT_TRUE(r.Ok) << r.Diag.FormatAll();
    const auto& p = r.Classes[0].Functions[0].Params;
    ASSERT_EQ(p.size(), 22u);
    // Streams the parameter name on a type mismatch so a failure shows which of the 22 parameters
    // broke.
    auto check = [&](size_t i, uint8_t typ, const char* name) {
        EXPECT_EQ(p[i].Typ, typ) << name;
        EXPECT_EQ(p[i].Name, name);
    };
    check(0, 0, "a");
    EXPECT_EQ(p[0].Text, "");
    // The untyped b = 5 becomes an int; single and double quotes both give text (d and e).
    check(1, 3, "b");
    EXPECT_EQ(p[1].Long, 5);
    check(2, 4, "c");
    EXPECT_EQ(p[2].Single, 1.5f);
    check(3, 5, "d");
    EXPECT_EQ(p[3].Text, "x");
    check(4, 5, "e");
    check(5, 1, "g");
    EXPECT_TRUE(p[5].Bool);
    // 0b3 is a byte literal, so h becomes a byte holding 3.
    check(6, 2, "h");
    EXPECT_EQ(p[6].Byte, 3);
    // A list default becomes an array whose items carry their own types, nested lists included,
    // and no names.
    check(7, 6, "i");
    ASSERT_EQ(p[7].Items.size(), 3u);
    EXPECT_EQ(p[7].Items[0].Typ, 3);
    EXPECT_EQ(p[7].Items[1].Typ, 5);
    EXPECT_EQ(p[7].Items[2].Typ, 6);
    EXPECT_EQ(p[7].Items[2].Items[0].Single, 2.5f);
    EXPECT_TRUE(p[7].Items[0].Name.empty());
    // A typed parameter without a default gets a zero value: j holds 0.
    check(8, 3, "j");
    EXPECT_EQ(p[8].Long, 0);
    check(9, 3, "k");
    EXPECT_EQ(p[9].Long, -2);
    check(10, 2, "l");
    EXPECT_EQ(p[10].Byte, 7);
    // An int default converts to a float parameter: 2 becomes 2.0.
    check(11, 4, "m");
    EXPECT_EQ(p[11].Single, 2.0f);
    // A var parameter keeps type 0 and stores its default as text: 1.5 as "1.5", true as "True", 7
    // as "7".
    check(12, 0, "n");
    EXPECT_EQ(p[12].Text, "1.5");
    check(13, 0, "o");
    EXPECT_EQ(p[13].Text, "True");
    check(14, 0, "p");
    EXPECT_EQ(p[14].Text, "7");
    check(15, 0, "q");
    EXPECT_EQ(p[15].Text, "w");
    // A byte literal widens into an int parameter: 0b9 gives 9.
    check(16, 3, "r");
    EXPECT_EQ(p[16].Long, 9);
    check(17, 6, "s");
    EXPECT_TRUE(p[17].Items.empty());
    check(18, 7, "t");
    check(19, 5, "u");
    check(20, 1, "v");
    check(21, 6, "w");
    EXPECT_TRUE(p[21].Items.empty());
}

TEST(ZscErrors, PositionsOfSyntaxErrors) {
    EXPECT_EQ(FirstError("class A {\n  func f() {\n    x = ;\n  }\n}\n"),
              "t.zs:3:9: error: expected an expression, found ';'");
    // An unterminated string is reported at its opening quote, column 26.
    EXPECT_EQ(FirstError("class A { func f() { x = \"abc; } }"), "t.zs:1:26: error: unterminated string");
    EXPECT_EQ(FirstError("x = 1;"), "t.zs:1:1: error: expected 'class' or 'include', found name 'x'");
    // The error points at the '=' (column 26), not at the call being assigned.
    EXPECT_EQ(FirstError("class A { func f() { f() = 1; } }"),
              "t.zs:1:26: error: only a name, an indexed name or a member can be assigned");
    EXPECT_EQ(FirstError("class A { func f() { if (x = 1) nop; } }"),
              "t.zs:1:28: error: '=' in a condition: write '==' to compare, or '((x = e))' to assign");
    EXPECT_EQ(FirstError("class A { func f() { return f()[1]; } }"), "t.zs:1:32: error: only a name can be indexed");
    EXPECT_EQ(FirstError("class A { func f() { return (a)(1); } }"), "t.zs:1:32: error: only a name can be called");
    EXPECT_EQ(FirstError("class A { func f() { select (x) { default: nop; case 1: nop; } } }"),
              "t.zs:1:49: error: 'default' must be the last section of a select");
    // A tab counts as one column: tab, 'x', blank, '=', blank puts '#' at column 6.
    EXPECT_EQ(FirstError("class A { func f() {\n\tx = #;\n} }"), "t.zs:2:6: error: unexpected character '#'");
    // 2147483648 is one past the largest 32-bit int; literal errors point at the literal's first
    // character, column 29.
    EXPECT_EQ(FirstError("class A { func f() { return 2147483648; } }"),
              "t.zs:1:29: error: integer literal too large for an int");
    EXPECT_EQ(FirstError("class A { func f() { return 0b256; } }"),
              "t.zs:1:29: error: byte literal out of range (0..255)");
    EXPECT_EQ(FirstError("class A { func f() { return 0x123456789; } }"),
              "t.zs:1:29: error: hexadecimal literal longer than 8 digits");
    EXPECT_EQ(FirstError("class A { func f() { return 12ab; } }"), "t.zs:1:29: error: malformed number");
    EXPECT_EQ(FirstError("class A { func f() { return 1e39; } }"), "t.zs:1:29: error: number too large for a float");
    EXPECT_EQ(FirstError("class A { func f() { return \"\\q\"; } }"),
              "t.zs:1:30: error: unknown escape sequence in string");
    // An unclosed comment is reported where it opens.
    EXPECT_EQ(FirstError("class A { /* open\n\n"), "t.zs:1:11: error: unterminated comment");
    // A missing '}' is reported at the innermost brace left open, the one after 'f()' at 2:11.
    EXPECT_EQ(FirstError("class A {\n func f() {\n"), "t.zs:2:11: error: block not closed: missing '}'");
    EXPECT_EQ(FirstError("class A { func f() { return a[][1]; } }"),
              "t.zs:1:32: error: '[]' (append) must be the only index of a name");
    EXPECT_EQ(FirstError("class A { func f() { return x in f(); } }"),
              "t.zs:1:34: error: the list after 'in' must be an array literal or a variable name");
    EXPECT_EQ(FirstError("class A { func f() { x + 1; } }"),
              "t.zs:1:22: error: this expression is not a statement: only assignments, '++', '--', calls and "
              "member accesses stand alone");
    EXPECT_EQ(FirstError("class A { func f() { return P::f; } }"),
              "t.zs:1:33: error: expected '(' after a qualified function name");
    // 'sup' at column 20 is the token found where 'super' was expected.
    EXPECT_EQ(FirstError("class A { func f = sup; }"),
              "t.zs:1:20: error: expected 'super' after '=' in a function declaration, found name 'sup'");
}

TEST(ZscErrors, SourceEncoding) {
    // Column 31 is the invalid byte itself, just after 'a'.
    EXPECT_EQ(FirstError("class A { func f() { return \"a\xff\"; } }"), "t.zs:1:31: error: invalid UTF-8 in the source");
    // Greek capital omega has no Windows-1252 code.
    EXPECT_EQ(FirstError("class A { func f() { return \"a\xce\xa9\"; } }"),
              "t.zs:1:31: error: character U+03A9 is not in the Windows-1252 character set");
    // Columns count characters, not bytes.
    EXPECT_EQ(FirstError("class A { func f() { return \"\xc3\xa4\xc3\xa4\" + ; } }"),
              "t.zs:1:36: error: expected an expression, found ';'");
    // A byte-order mark is skipped.
    EXPECT_TRUE(CompileText("\xef\xbb\xbf" "class A { }", "t.zs").Ok);
    // 32769 characters fail, reported at the opening quote, while exactly 32768 compile, so the
    // limit is inclusive.
    std::string tooLong = "class A { func f() { return \"" + std::string(32769, 'a') + "\"; } }";
    EXPECT_EQ(FirstError(tooLong), "t.zs:1:29: error: string longer than 32768 characters");
    EXPECT_TRUE(CompileText("class A { func f() { return \"" + std::string(32768, 'a') + "\"; } }", "t.zs").Ok);
}

TEST(ZscErrors, MeaningErrors) {
    // The error points at the parent's name in B's header, column 11.
    EXPECT_EQ(FirstError("class B : A { }\nclass A { }"),
              "t.zs:1:11: error: parent class 'A' is declared later in this file; a parent must come before its "
              "children");
    // A parent of the same name defined earlier is the one the loader takes.
    EXPECT_TRUE(CompileText("class A { }\nclass B : A { }\nclass A : A { }", "t.zs").Ok);
    EXPECT_EQ(FirstError("class A { func f() { break; } }"), "t.zs:1:22: error: 'break' outside a loop or select");
    EXPECT_EQ(FirstError("class A { func f() { select (x) { case 1: continue; } } }"),
              "t.zs:1:43: error: 'continue' outside a loop");
    // A duplicate function is reported at the second 'func' keyword (column 24), not at its name.
    EXPECT_EQ(FirstError("class A { func f() { } func f() { } }"),
              "t.zs:1:24: error: function 'f' is already defined in class 'A'");
    EXPECT_EQ(FirstError("class A { func ``() { } }"), "t.zs:1:11: error: a function needs a name");
    // The second 'a', column 21, is the one reported.
    EXPECT_EQ(FirstError("class A { func f(a, a) { } }"), "t.zs:1:21: error: parameter 'a' is declared twice");
    // Default errors point at the default value, here 'b' at column 22.
    EXPECT_EQ(FirstError("class A { func f(a = b) { } }"),
              "t.zs:1:22: error: a parameter default must be a literal: a number, a text, true, false or a list of "
              "them");
    EXPECT_EQ(FirstError("class A { func f(byte b = 300) { } }"),
              "t.zs:1:27: error: default out of range for a byte parameter (0..255)");
    EXPECT_EQ(FirstError("class A { func f(bool b = 1) { } }"),
              "t.zs:1:27: error: a default of type int does not fit a parameter of type bool");
    EXPECT_EQ(FirstError("class A { func f(int b = 1.5) { } }"),
              "t.zs:1:26: error: a default of type float does not fit a parameter of type int");
    EXPECT_EQ(FirstError("class A { func f(object o = 1) { } }"),
              "t.zs:1:29: error: an object parameter takes no default");
    EXPECT_EQ(FirstError("class A { func f() { return `a\n`; } }"), "t.zs:1:29: error: unterminated quoted name");
}

TEST(ZscErrors, NestingIsBounded) {
    // 300 nested parentheses and 300 nested blocks both hit the nesting limit, a 2000-term '+'
    // chain hits a separate expression-depth limit, and 60 parentheses still compile.
    std::string deep = "class A { func f() { return " + std::string(300, '(') + "x" + std::string(300, ')') + "; } }";
    EXPECT_NE(FirstError(deep).find("nesting too deep"), std::string::npos);
    std::string chain = "class A { func f() { return 1";
    for (int i = 0; i < 2000; ++i) chain += " + 1";
    EXPECT_NE(FirstError(chain + "; } }").find("expression too deeply nested"), std::string::npos);
    std::string blocks = "class A { func f() { " + std::string(300, '{') + std::string(300, '}') + " } }";
    EXPECT_NE(FirstError(blocks).find("nesting too deep"), std::string::npos);
    // Ordinary depths pass.
    std::string fine = "class A { func f() { return " + std::string(60, '(') + "x" + std::string(60, ')') + "; } }";
    EXPECT_TRUE(CompileText(fine, "t.zs").Ok);
}

TEST(ZscWarnings, BuiltinNamedFunctions) {
    // 'msg' and 'count' are reported at their 'func' keyword columns (11 and 26); 'onLoad' draws
    // no warning.
    auto w = Warnings("class A { func msg() { } func count() { } func onLoad() { } }");
    EXPECT_TRUE(Has(w, "t.zs:1:11: warning: function 'msg' can never be called by its plain name"));
    EXPECT_TRUE(Has(w, "t.zs:1:26: warning: function 'count'"));
    EXPECT_FALSE(Has(w, "onLoad"));
}

TEST(ZscWarnings, ParameterNamedLikeAClassVariable) {
    // The child B is warned too, because x is a class variable it inherits from A; y matches
    // nothing and is not warned, so there are exactly two warnings.
    auto w = Warnings("class A { x = 0; func f(x, y) { } }\nclass B : A { func g(int x) { } }");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], "t.zs:1:25: warning: parameter 'x' has the name of a class variable: the argument is written "
                    "into that variable and no local is made");
    // For a typed parameter the column is that of its type word 'int' (22), not of the name.
    EXPECT_TRUE(Has(w, "t.zs:2:22: warning: parameter 'x'"));
}

TEST(ZscWarnings, CallsThatNeedAClass) {
    // 'P::h()' names a parent and draws nothing, although P defines no h; 'o.Q::h()' is a member
    // call and draws nothing; 'super(Q)' in the declaration of k gives the warning at column 86.
    auto w = Warnings("class P { }\nclass A : P { super(); P::f(); func g() { Q::h(); P::h(); o.Q::h(); } func k = super(Q); }");
    EXPECT_TRUE(Has(w, "t.zs:2:15: warning: 'super' in class-level code fails"));
    // The qualified call is shown with a dot, 'P.f', in the message.
    EXPECT_TRUE(Has(w, "t.zs:2:24: warning: qualified call 'P.f' in class-level code fails"));
    EXPECT_TRUE(Has(w, "t.zs:2:43: warning: 'Q' is not a parent of class 'A': the qualified call runs nothing"));
    EXPECT_TRUE(Has(w, "t.zs:2:86: warning: 'Q' is not a parent of class 'A'"));
    EXPECT_EQ(w.size(), 4u);
}

// A misspelt game function compiles to a call that finds nothing: it is
// asked about where it stands, with the name meant, and still compiled. A
// base class calling what only its children in other files define is right,
// and the question says so much. Names a class of the file, the game or the
// engine answers are not asked about, nor calls in a class whose parent
// comes from another file.
TEST(ZscWarnings, CallsOfNamesNothingAnswers) {
    // No warning is expected for playSound, g, count, o.whatever, the call in B (whose parent
    // comes from another file), or C's calls of A::nothing and the inherited g.
    const std::string src =
        "class A { func f() { playsound(\"gull.wav\"); playSound(\"x\"); g(); count(a);\n"
        "  frobnicate(); o.whatever(); } func g() { } }\n"
        "class B : Elsewhere { func h() { fromElsewhere(); } }\n"
        "class C : A { func k() { A::nothing(); g(); } }\n"
        "class Base { func run() { stepOfTheChild(); } }";
    auto w = Warnings(src);
    // Exactly three warnings, in source order: playsound with its suggestion, then frobnicate and
    // stepOfTheChild without one.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], "t.zs:1:22: warning: call of 'playsound', which is no function of this file's classes, no "
                    "game function and no built-in: misspelt (did you mean 'playSound'?), or a function of a "
                    "child class in another file?");
    EXPECT_EQ(w[1], "t.zs:2:3: warning: call of 'frobnicate', which is no function of this file's classes, no "
                    "game function and no built-in: misspelt, or a function of a child class in another file?");
    EXPECT_EQ(w[2], "t.zs:5:27: warning: call of 'stepOfTheChild', which is no function of this file's classes, "
                    "no game function and no built-in: misspelt, or a function of a child class in another file?");
    // A second compile of the same source shows that the misspelt call still lands in the bytecode
    // of A.f, by searching its body for the encoded name.
    CompileResult r = CompileText(src, "t.zs");
    ASSERT_FALSE(r.Classes.empty());
    const auto& body = r.Classes[0].Functions[0].Body;
    const auto name = zun::test::Hex(test::SU("playsound"));
    EXPECT_NE(std::search(body.begin(), body.end(), name.begin(), name.end()), body.end());
}
