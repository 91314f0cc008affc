// The engine's built-in functions: arrays, text, mathematics, conversions,
// rounding, random numbers and the debugging aids.
#include "ScriptTestSupport.h"
#include "script/zScriptRun.h"

namespace zun::test {
namespace {

// An argument written as a literal.
struct A {
    // w appends the argument's bytes to the builder, so a call site can list literals and
    // variables alike as A values.
    std::function<void(Bc&)> w;
    // These constructors are implicit, so a braced list such as {"abc", 1, true} converts element
    // by element to the matching literal writer.
    A(int32_t v) : w([v](Bc& b) { b.Int(v); }) {}
    // Doubles are narrowed to float before they are written.
    A(double v) : w([v](Bc& b) { b.Float(static_cast<float>(v)); }) {}
    // The text is copied into the lambda, so the pointer it came from may end before the bytes are
    // written.
    A(const char* s) : w([s = std::string(s)](Bc& b) { b.Str(s); }) {}
    A(bool v) : w([v](Bc& b) { b.Bool(v); }) {}
    // Explicit, so that a bare lambda is never taken as an argument by accident; Var and raw
    // operator bytes come in through it.
    explicit A(std::function<void(Bc&)> f) : w(std::move(f)) {}
};
// The name is captured by value, so the A stays usable after the caller's string ends.
A Var(std::string n) {
    return A([n](Bc& b) { b.Var(n); });
}

class Builtins : public ScriptTest {
protected:
    // Builds the body `return name(args...)`: the call head carries the argument count, and each
    // argument's bytes follow in order, all after any statements given in `before`.
    ValueRef Call(const std::string& name, std::vector<A> args, std::vector<uint8_t> before = {}) {
        Bc b;
        b.b = before;
        b.Return().Call(name, static_cast<int32_t>(args.size()));
        for (auto& a : args) a.w(b);
        // Classes and the log are cleared so that RunBody can register a new T and Failed() sees
        // only this call's errors.
        zScript.Classes.clear();
        log.Clear();
        return RunBody(b.b);
    }
    // A failure is recognised by the logged script error, because a failing call and many valid
    // ones both return an empty value.
    bool Failed() const { return log.Contains("ERR\tScript"); }
    std::string Text(const std::string& name, std::vector<A> args) { return Call(name, std::move(args))->GetString(); }
};

TEST_F(Builtins, Arrays) {
    Bc setup;
    // l = [1, 2, 3], passed as `before` to the calls that read l.
    setup.Assign("l").List(3).Int(1).Int(2).Int(3);
    EXPECT_EQ(Call("count", {Var("l")}, setup.b)->GetLong(), 3);
    EXPECT_EQ(Call("count", {"abc"})->GetLong(), 3);
    // 1.5 counts as 3 because its text is three characters long, with the '.' separator set in
    // SetUp.
    EXPECT_EQ(Call("count", {1.5})->GetLong(), 3);
    EXPECT_EQ(Call("iif", {true, "a", "b"})->GetString(), "a");
    // iif treats 0 as false.
    EXPECT_EQ(Call("iif", {0, "a", "b"})->GetString(), "b");

    // pop of [1, 2, 3] returns 3 and leaves 2 entries.
    Bc p = setup;
    // x = pop(l), then the body returns [x, count(l)]; from [1, 2, 3] that gives [3, 2].
    p.Assign("x").Call("pop", 1).Var("l");
    p.Return().List(2).Var("x").Call("count", 1).Var("l");
    zScript.Classes.clear();
    ValueRef r = RunBody(p.b);
    // Array positions count from 1.
    EXPECT_EQ(r->GetArray()->At(1)->GetLong(), 3);
    EXPECT_EQ(r->GetArray()->At(2)->GetLong(), 2);

    // pop by index keeps the order; pop by key removes the named entry.
    Bc k;
    k.Assign("l").List(3).Int(1).Int(2).Int(3);
    // l gains a named entry "key" holding 9. Popping index 1 gives 1 and moves 2 to the front, and
    // popping "key" gives 9, which leaves 2 entries with l[1] = 2.
    k.AssignPath("l", 1).Str("key").Int(9);
    k.Assign("a").Call("pop", 2).Var("l").Int(1);
    k.Assign("b").Call("pop", 2).Var("l").Str("key");
    k.Return().List(4).Var("a").Var("b").Call("count", 1).Var("l").Path("l", 1).Int(1);
    zScript.Classes.clear();
    r = RunBody(k.b);
    EXPECT_EQ(r->GetArray()->At(1)->GetLong(), 1);
    EXPECT_EQ(r->GetArray()->At(2)->GetLong(), 9);
    EXPECT_EQ(r->GetArray()->At(3)->GetLong(), 2);
    EXPECT_EQ(r->GetArray()->At(4)->GetLong(), 2);

    // push appends the variable itself and clears its name.
    Bc u;
    u.Assign("l").List(0);
    u.Assign("v").Int(5);
    u.Assign("n").Call("push", 2).Var("l").Var("v");
    u.CallStmt("push", 3).Var("l").Int(0).Int(1);  // insert at 1
    // l[2] is 5 because inserting 0 at position 1 moved the pushed v back one place, and count(l)
    // is 2. set(v) is false because the pushed variable lost its name.
    u.Return().List(4).Var("n").Call("set", 1).Var("v").Path("l", 1).Int(2).Call("count", 1).Var("l");
    zScript.Classes.clear();
    r = RunBody(u.b);
    EXPECT_EQ(r->GetArray()->At(1)->GetLong(), 1);
    EXPECT_FALSE(r->GetArray()->At(2)->GetBool());  // v no longer resolves
    EXPECT_EQ(r->GetArray()->At(3)->GetLong(), 5);
    EXPECT_EQ(r->GetArray()->At(4)->GetLong(), 2);
}

TEST_F(Builtins, PopNeverLosesEntriesOutOfRange) {
    Bc b;
    b.Assign("l").List(2).Int(1).Int(2);
    // Index 5 lies past both entries and index 0 lies before the first: neither pop removes
    // anything.
    b.Assign("a").Call("pop", 2).Var("l").Int(5);
    b.Assign("c").Call("pop", 2).Var("l").Int(0);
    b.Assign("e").List(0);
    // Popping an empty list likewise returns nothing.
    b.Assign("d").Call("pop", 1).Var("e");
    b.Return().List(5).Var("a").Call("count", 1).Var("l").Path("l", 1).Int(2).Call("count", 1).Var("e").Var("c");
    ValueRef r = RunBody(b.b);
    zScriptArray* a = r->GetArray();
    // Nothing came back: the assigned variables stay empty.
    EXPECT_TRUE(a->At(1)->Data.IsEmpty());
    EXPECT_EQ(a->At(2)->GetLong(), 2);
    // l[2] is still 2, so neither failed pop shifted the entries.
    EXPECT_EQ(a->At(3)->GetLong(), 2);
    EXPECT_EQ(a->At(4)->GetLong(), 0);
    EXPECT_TRUE(a->At(5)->Data.IsEmpty());
}

TEST_F(Builtins, ArrayFunctionsNeedArrays) {
    for (const char* f : {"push", "pop", "indexName"}) {
        // Text as the first argument must log a script error for every array function.
        Call(f, {"text", 1});
        EXPECT_TRUE(Failed()) << f;
    }
    Bc s;
    s.Assign("l").List(1).Int(1);
    // indexName also fails for a position past a one-entry list, so an array argument alone is not
    // enough.
    Call("indexName", {Var("l"), 5}, s.b);
    EXPECT_TRUE(Failed());
}

TEST_F(Builtins, Text) {
    EXPECT_EQ(Call("asc", {"A"})->GetLong(), 65);
    // asc reads its byte as unsigned, so a byte above 127 gives a value up to 255 rather than a
    // negative one.
    EXPECT_EQ(Call("asc", {"\xe4"})->GetLong(), 228);
    EXPECT_EQ(Text("chr", {228}), "\xe4");
    EXPECT_EQ(Text("ucase", {"stra\xdf" "e \xe4"}), "STRA\xdf" "E \xc4");
    EXPECT_EQ(Text("lcase", {"ABC"}), "abc");
    EXPECT_EQ(Text("strrev", {"abc"}), "cba");
    EXPECT_EQ(Text("trim", {"  a b  "}), "a b");
    // With a second argument, trim strips that character instead of spaces.
    EXPECT_EQ(Text("trim", {"xxaxx", "x"}), "a");
    EXPECT_EQ(Text("repeat", {"ab", 3}), "ababab");
    // A negative count gives empty text rather than a failure.
    EXPECT_EQ(Text("repeat", {"ab", -1}), "");
    EXPECT_EQ(Call("strlen", {"hello"})->GetLong(), 5);
    // substr counts from 0: ("hello", 1, 3) gives "ell". A length running past the end is clipped,
    // and a start equal to the length gives empty text.
    EXPECT_EQ(Text("substr", {"hello", 1, 3}), "ell");
    EXPECT_EQ(Text("substr", {"hello", 3, 10}), "lo");
    EXPECT_EQ(Text("substr", {"hello", 5, 1}), "");
    // replace takes the needle, then the replacement, then the text.
    EXPECT_EQ(Text("replace", {"l", "L", "hello"}), "heLLo");
    EXPECT_EQ(Text("trans", {"[1] and [2]", "a", "b"}), "a and b");
    // trans applies its replacements one after another over the whole text, so a marker put in by
    // an earlier one is replaced by a later one: "[1] [2] [3]" becomes "[2] [2] [3]", then "x x
    // [3]".
    EXPECT_EQ(Text("trans", {"[1] [2] [3]", "[2]", "x"}), "x x [3]");
    // Positions count from 0, -1 means not found, and the i forms ignore case.
    EXPECT_EQ(Call("strpos", {"hello", "l"})->GetLong(), 2);
    EXPECT_EQ(Call("strrpos", {"hello", "l"})->GetLong(), 3);
    EXPECT_EQ(Call("strpos", {"hello", "x"})->GetLong(), -1);
    EXPECT_EQ(Call("stripos", {"HELLO", "l"})->GetLong(), 2);
    EXPECT_EQ(Call("strripos", {"HELLO", "l"})->GetLong(), 3);
}

// The text searches against a search of another kind (Knuth, Morris and
// Pratt's, linear too) on the texts that make a search slow: long runs of one
// byte with the needle's difference at its end or start, periodic needles,
// and many short texts of two letters. The largest cases take a search of text
// times needle some seconds; found in linear time they pass well inside the
// call's time. Then texts longer than the scan's 32 places of few letters, of
// both cases and of any bytes, with needles cut from them or not, and all of
// it with the scan's processor comparisons and without them. The folding
// searches get the text and the needle in mixed case and must find what the
// plain search finds in both upper-cased.
TEST_F(Builtins, TextSearchesAgreeWithAPlainSearchOnTheirWorstCases) {
    // A reference search that returns the first match at or after `from`, or npos. border[i] holds
    // the longest proper border of n's first i bytes; for "abab" that is [0, 0, 0, 1, 2]. A
    // mismatch therefore falls back without rereading h, and the search stays linear. An empty
    // needle matches at `from` whenever `from` lies within h or at its end.
    const auto kmp = [](const std::string& h, const std::string& n, size_t from) -> size_t {
        if (n.empty()) return from <= h.size() ? from : std::string::npos;
        std::vector<size_t> border(n.size() + 1, 0);
        for (size_t i = 1, k = 0; i < n.size(); ++i) {
            while (k > 0 && n[i] != n[k]) k = border[k];
            if (n[i] == n[k]) ++k;
            border[i + 1] = k;
        }
        for (size_t i = from, k = 0; i < h.size(); ++i) {
            while (k > 0 && h[i] != n[k]) k = border[k];
            if (h[i] == n[k]) ++k;
            if (k == n.size()) return i + 1 - n.size();
        }
        return std::string::npos;
    };
    const auto plainFirst = [&](const std::string& h, const std::string& n) -> int32_t {
        // Empty text gives -1 even for an empty needle, while an empty needle in other text gives
        // 0.
        if (h.empty()) return -1;
        const size_t q = kmp(h, n, 0);
        return q == std::string::npos ? -1 : int32_t(q);
    };
    // Searches the reversed text for the reversed needle: a match at q there ends h.size() - q
    // bytes from h's start. For "hello" and "l", q is 1, so the match starts at 5 - 1 - 1 = 3. An
    // empty needle gives the last index.
    const auto plainLast = [&](const std::string& h, const std::string& n) -> int32_t {
        if (h.empty()) return -1;
        if (n.empty()) return int32_t(h.size()) - 1;
        const size_t q = kmp(std::string(h.rbegin(), h.rend()), std::string(n.rbegin(), n.rend()), 0);
        return q == std::string::npos ? -1 : int32_t(h.size() - q - n.size());
    };
    // Replaces non-overlapping matches from left to right, resuming after each one, so "aaaa" with
    // "aa" makes two replacements, not three. An empty needle leaves the text as it is.
    const auto plainReplace = [&](const std::string& h, const std::string& n, const std::string& w) {
        if (n.empty()) return h;
        std::string out;
        size_t i = 0;
        for (size_t q; (q = kmp(h, n, i)) != std::string::npos; i = q + n.size()) out += h.substr(i, q - i) + w;
        return out + h.substr(i);
    };
    // A naive search of the first cases compares about 800000 bytes at each of about 800000
    // starts.
    const std::string a(1600000, 'a'), half(800000, 'a');
    std::vector<std::pair<std::string, std::string>> cases = {
        {a, half + "b"},
        {a, "b" + half},
        {a + "b", half + "b"},
        {"b" + a, "b" + half},
        {std::string(300000, 'a') + "b" + a, "a" + half},
        {[] {
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "ab";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 50000; ++i) s += "ab";
             return s + "c";
         }()},
        {"", ""}, {"", "a"}, {"a", ""}, {"abc", "abcd"}, {"aXbXc", "X"}, {"abcabcab", "cab"},
        {"aaaa", "aa"}, {"\xe4\xe4" "b", "\xe4" "b"}, {"mississippi", "issip"}, {"mississippi", "ssi"},
    };
    // Every short text of two letters against every needle of them up to a
    // length: where a factorization goes wrong, one of these finds it.
    uint32_t seed = 12345;
    // A fixed seed makes the random cases the same on every run, and each draw yields 15 bits.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    // 400 texts of 0 to 23 letters from a and b, each with a needle of 1 to 7 letters.
    for (int i = 0; i < 400; ++i) {
        std::string h, n;
        for (uint32_t k = next() % 24; k > 0; --k) h += char('a' + next() % 2);
        for (uint32_t k = 1 + next() % 7; k > 0; --k) n += char('a' + next() % 2);
        cases.emplace_back(h, n);
    }
    // bytes holds every value from 0 to 255 in order; it serves as an alphabet and as the index
    // for the case tables below.
    std::string bytes(256, '\0');
    for (int c = 0; c < 256; ++c) bytes[size_t(c)] = char(c);
    const std::vector<std::string> alphabets = {"ab", "abc", "aA", "et aoinshr\n", "\xe0\xc0\xff\x9f\x9a\x8a" "aA", bytes};
    for (int i = 0; i < 700; ++i) {
        const std::string& abc = alphabets[size_t(i) % alphabets.size()];
        std::string h, n;
        for (uint32_t k = next() % 300; k > 0; --k) h += abc[next() % abc.size()];
        const size_t lengths[] = {1, 2, 3, 5, 17, 40, h.size()};
        // The drawn needle length is clipped to the text, so an empty text gets an empty needle
        // from cases 0 to 2.
        const size_t len = std::min(lengths[next() % 7], h.size());
        // Needles are cut from the text's start, its end or a random place, or drawn from the
        // alphabet and perhaps absent. Case 2's modulus is at least 1 because len never exceeds
        // h.size().
        switch (next() % 4) {
            case 0: n = h.substr(0, len); break;
            case 1: n = h.substr(h.size() - len); break;
            case 2: n = h.substr(next() % (h.size() - len + 1), len); break;
            default:
                // A drawn needle has at least one byte, even when the text is empty.
                for (size_t k = 0; k < std::max<size_t>(len, 1); ++k) n += abc[next() % abc.size()];
        }
        cases.emplace_back(h, n);
    }
    // Each byte in upper or lower case at random.
    const std::string upper = UCase(bytes), lower = LCase(bytes);
    const auto mixed = [&](const std::string& t) {
        std::string m = t;
        // A coin toss picks each byte's upper or lower form; the uint8_t cast keeps bytes above
        // 127 from giving a negative index.
        for (char& c : m) c = (next() % 2 ? upper : lower)[uint8_t(c)];
        return m;
    };
    // h and n are globals, overwritten before each call, so a 1.6 MB text never has to be written
    // into the bytecode.
    zScript.Globals->SetNameValue("h", HostValue(std::string()));
    zScript.Globals->SetNameValue("n", HostValue(std::string()));
    // A raw expression, operator byte 61 on h and n, passed to cstr; its result must equal the
    // text with every match removed.
    const A minus(std::function<void(Bc&)>([](Bc& b) { b.U8(61).Var("h").Var("n"); }));
    // The scan setting is saved, and each case runs once with it and once with it off; the setting
    // is restored after the loop.
    const bool wide = run::TextSearch::sWideScan;
    for (const auto& [h, n] : cases) {
        // Long texts are traced by their length only.
        SCOPED_TRACE(h.size() < 300 ? "\"" + h + "\" \"" + n + "\"" : std::to_string(h.size()) + " bytes");
        const int32_t first = plainFirst(h, n), last = plainLast(h, n);
        const std::string replaced = plainReplace(h, n, "<>"), removed = plainReplace(h, n, "");
        const std::string mh = mixed(h), mn = mixed(n), uh = UCase(mh), un = UCase(mn);
        // The expected folded positions come from the plain search on both texts upper-cased, so
        // they hold whatever mixed case was drawn.
        const int32_t firstFolded = plainFirst(uh, un), lastFolded = plainLast(uh, un);
        for (const bool scan : {wide, false}) {
            run::TextSearch::sWideScan = scan;
            zScript.Globals->GetName("h")->Data = HostValue(h);
            zScript.Globals->GetName("n")->Data = HostValue(n);
            EXPECT_EQ(Call("strpos", {Var("h"), Var("n")})->GetLong(), first);
            EXPECT_EQ(Call("strrpos", {Var("h"), Var("n")})->GetLong(), last);
            // "<>" marks each replaced place, so a match found in the wrong place changes the
            // result.
            EXPECT_EQ(Call("replace", {Var("n"), "<>", Var("h")})->GetString(), replaced);
            EXPECT_EQ(Call("cstr", {minus})->GetString(), removed);
            zScript.Globals->GetName("h")->Data = HostValue(mh);
            zScript.Globals->GetName("n")->Data = HostValue(mn);
            EXPECT_EQ(Call("stripos", {Var("h"), Var("n")})->GetLong(), firstFolded);
            EXPECT_EQ(Call("strripos", {Var("h"), Var("n")})->GetLong(), lastFolded);
            // The message is built only when the check fails, and then the log holds at least the
            // error line.
            EXPECT_FALSE(Failed()) << log.Lines().front();
        }
    }
    run::TextSearch::sWideScan = wide;
}

TEST_F(Builtins, TextFailures) {
    const std::vector<std::pair<std::string, std::vector<A>>> bad = {
        {"asc", {""}}, {"chr", {256}}, {"chr", {-1}}, {"substr", {"abc", -1, 1}},
        {"substr", {"abc", 1, -1}}, {"substr", {"abc", 1}}, {"strlen", {}}};
    for (const auto& [name, args] : bad) {
        Call(name, args);
        EXPECT_TRUE(Failed()) << name;
    }
    // A text that would grow past the limit fails instead of taking memory.
    Call("repeat", {"abcdefgh", 100000000});
    EXPECT_TRUE(Failed());
    Bc b;
    // s starts at 1 << 20 = 1048576 bytes, and the statement at top rewrites s from two copies of
    // itself, then jumps back, until the text limit stops the call.
    b.Assign("s").Call("repeat", 2).Str("x").Int(1 << 20);
    size_t top = b.Pos();
    b.Assign("s").Op(60).Var("s").Var("s");
    // Jump targets count from 1, so top + 1 lands on the statement at byte offset top.
    b.Set32(b.Jump(), static_cast<int32_t>(top + 1));
    zScript.Classes.clear();
    log.Clear();
    RunBody(b.b);
    EXPECT_TRUE(log.Contains("Out of string space"));
}

TEST_F(Builtins, Mathematics) {
    EXPECT_FLOAT_EQ(Call("sin", {0})->GetSingle(), 0.0f);
    EXPECT_FLOAT_EQ(Call("cos", {0})->GetSingle(), 1.0f);
    // cos of an integer still returns a float value.
    EXPECT_EQ(Call("cos", {0})->Typ, typFloat);
    EXPECT_FLOAT_EQ(Call("tan", {0})->GetSingle(), 0.0f);
    EXPECT_FLOAT_EQ(Call("atan", {1})->GetSingle(), 0.7853982f);
    EXPECT_FLOAT_EQ(Call("asin", {1})->GetSingle(), 1.570796f);
    EXPECT_FLOAT_EQ(Call("asin", {-1})->GetSingle(), -1.570796f);
    EXPECT_FLOAT_EQ(Call("asin", {0.5})->GetSingle(), 0.5235988f);
    EXPECT_EQ(Call("acos", {1})->GetSingle(), 0.0f);
    // acos(-1) is checked through its text, rounded to six decimals.
    EXPECT_EQ(Call("acos", {-1})->GetString(), "3.141593");
    EXPECT_FLOAT_EQ(Call("pow", {2, 10})->GetSingle(), 1024.0f);
    EXPECT_FLOAT_EQ(Call("sqr", {16})->GetSingle(), 4.0f);
    // A second argument gives that root: the cube root of 27 is 3.
    EXPECT_FLOAT_EQ(Call("sqr", {27, 3})->GetSingle(), 3.0f);
    EXPECT_FLOAT_EQ(Call("abs", {-2.5})->GetSingle(), 2.5f);
    EXPECT_EQ(Call("sig", {-7})->GetSingle(), -1.0f);
    EXPECT_EQ(Call("sig", {0})->GetSingle(), 0.0f);
    EXPECT_FLOAT_EQ(Call("log", {1})->GetSingle(), 0.0f);
    // A second argument is the base: log to base 2 of 8 is 3.
    EXPECT_FLOAT_EQ(Call("log", {8, 2})->GetSingle(), 3.0f);
    EXPECT_FLOAT_EQ(Call("exp", {0})->GetSingle(), 1.0f);
    ValueRef f5 = Call("fac", {5});
    // fac returns a variant, and it holds an integer even for 0.
    EXPECT_EQ(f5->Typ, typVar);
    EXPECT_EQ(f5->GetLong(), 120);
    ValueRef f0 = Call("fac", {0});
    EXPECT_EQ(f0->Typ, typVar);
    EXPECT_EQ(f0->Data.Kind(), HK::Integer);
    EXPECT_EQ(Call("fac", {1})->GetLong(), 1);
}

TEST_F(Builtins, MathematicsFailures) {
    const std::vector<std::pair<std::string, std::vector<A>>> bad = {
        {"asin", {2}}, {"acos", {-1.5}}, {"sqr", {-4}}, {"log", {0}}, {"log", {-1}}, {"sqr", {4, 0}},
        {"exp", {1000}}, {"fac", {1000000000}}, {"sin", {}}, {"log", {2, 1}}};
    for (const auto& [name, args] : bad) {
        Call(name, args);
        EXPECT_TRUE(Failed()) << name;
    }
}

TEST_F(Builtins, LogOfTextWritesToTheLog) {
    // Non-numeric text goes to the log, and the call returns empty without a script error.
    ValueRef r = Call("log", {"hello there"});
    EXPECT_TRUE(r->Data.IsEmpty());
    EXPECT_TRUE(log.Contains("hello there"));
    EXPECT_FALSE(Failed());
    EXPECT_FLOAT_EQ(Call("log", {"1"})->GetSingle(), 0.0f);  // numeric text is still a number
}

TEST_F(Builtins, Conversions) {
    EXPECT_EQ(Text("dechex", {255}), "FF");
    // -1 is shown as its 32-bit two's complement.
    EXPECT_EQ(Text("dechex", {-1}), "FFFFFFFF");
    EXPECT_EQ(Call("hexdec", {"ff"})->GetLong(), 255);
    EXPECT_EQ(Call("hexdec", {"FFFF"})->GetLong(), -1);  // four digits are a 16-bit number
    // Five digits go past 16 bits, so 10000 stays positive: 65536.
    EXPECT_EQ(Call("hexdec", {"10000"})->GetLong(), 65536);
    Call("hexdec", {"xyz"});
    EXPECT_TRUE(Failed());
    EXPECT_TRUE(Call("cbool", {"true"})->GetBool());
    // Without an argument, each conversion still returns its own type: cbool a bool, cbyte 0, cstr
    // empty text and cvar an empty string variant.
    EXPECT_EQ(Call("cbool", {})->Typ, typBool);
    EXPECT_EQ(Call("cbyte", {"7"})->Typ, typByte);
    EXPECT_EQ(Call("cbyte", {})->GetLong(), 0);
    // 300 does not fit in a byte.
    Call("cbyte", {300});
    EXPECT_TRUE(Failed());
    // cint cuts 2.5 down to 2.
    EXPECT_EQ(Call("cint", {"2.5"})->GetLong(), 2);
    EXPECT_EQ(Call("cint", {"2.5"})->Typ, typInt);
    EXPECT_EQ(Call("cfloat", {"2.5"})->Typ, typFloat);
    EXPECT_EQ(Call("cstr", {7})->Typ, typStr);
    EXPECT_EQ(Text("cstr", {}), "");
    EXPECT_EQ(Call("cvar", {7})->Typ, typVar);
    ValueRef e = Call("cvar", {});
    EXPECT_EQ(e->Data.Kind(), HK::String);
}

TEST_F(Builtins, Rounding) {
    // round takes a half to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and 1.25 to one place
    // gives 1.2.
    EXPECT_EQ(Call("round", {2.5})->GetLong(), 2);
    EXPECT_EQ(Call("round", {3.5})->GetLong(), 4);
    EXPECT_FLOAT_EQ(Call("round", {1.25, 1})->GetSingle(), 1.2f);
    // cround takes halves away from zero (2.5 to 3, -2.5 to -3) and returns a variant holding
    // text.
    ValueRef c = Call("cround", {2.5});
    EXPECT_EQ(c->Typ, typVar);
    EXPECT_EQ(c->Data.Kind(), HK::String);
    EXPECT_EQ(c->GetString(), "3");
    EXPECT_EQ(Text("cround", {-2.5}), "-3");
    EXPECT_DOUBLE_EQ(Call("cround", {1.25, 1})->Data.ToDouble(), 1.3);
    EXPECT_EQ(Call("floor", {-1.5})->GetLong(), -2);
    EXPECT_EQ(Call("ceil", {-1.5})->GetLong(), -1);
    EXPECT_EQ(Call("fix", {-1.5})->GetLong(), -1);
    // floor, ceil and fix also take a count of places, and fix cuts toward zero.
    EXPECT_FLOAT_EQ(Call("floor", {1.27, 1})->GetSingle(), 1.2f);
    EXPECT_FLOAT_EQ(Call("ceil", {1.21, 1})->GetSingle(), 1.3f);
    EXPECT_FLOAT_EQ(Call("fix", {-1.27, 1})->GetSingle(), -1.2f);
    EXPECT_FLOAT_EQ(Call("clip", {5, 0, 3})->GetSingle(), 3.0f);
    EXPECT_FLOAT_EQ(Call("clip", {-5, 0, 3})->GetSingle(), 0.0f);
    for (const char* f : {"round", "fix", "floor", "ceil"}) {
        // 3e9 lies past the 32-bit integer range, so each of these fails instead of returning a
        // wrapped value.
        Call(f, {3e9});
        EXPECT_TRUE(Failed()) << f;
    }
}

TEST_F(Builtins, RandomNumbers) {
    // Seeding again with the same number repeats the sequence: both draws come back the same.
    Call("srand", {7});
    float a = Call("rnd", {})->GetSingle();
    float b = Call("rnd", {})->GetSingle();
    Call("srand", {7});
    EXPECT_EQ(Call("rnd", {})->GetSingle(), a);
    EXPECT_EQ(Call("rnd", {})->GetSingle(), b);
    // lastrnd repeats the last rnd value, and lastrand gives 1 exactly when that value is above
    // 0.5.
    EXPECT_EQ(Call("lastrnd", {})->GetSingle(), b);
    EXPECT_EQ(Call("lastrand", {})->GetLong(), b > 0.5f ? 1 : 0);
    EXPECT_EQ(Call("rand", {})->GetLong(), 1);
    // seen[0] is left unused so that the values 1..6 index the array directly; 300 draws must hit
    // each of them.
    bool seen[7] = {};
    for (int i = 0; i < 300; ++i) {
        int32_t r = Call("rand", {1, 6})->GetLong();
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 6);
        seen[r] = true;
    }
    for (int v = 1; v <= 6; ++v) EXPECT_TRUE(seen[v]) << v;
    for (int i = 0; i < 50; ++i) {
        float r = Call("rnd", {2, 3, -2})->GetSingle();
        ASSERT_GE(r, 2.0f);
        ASSERT_LE(r, 3.0f);
        // With one argument, rand stays between 0 and that number inclusive.
        int32_t k = Call("rand", {5})->GetLong();
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 5);
    }
    // Four arguments to rnd give an empty value.
    EXPECT_TRUE(Call("rnd", {1, 2, 3, 4})->Data.IsEmpty());
    Call("srand", {});
}

TEST_F(Builtins, DebuggingAids) {
    std::vector<std::pair<std::string, std::string>> boxes;
    // The hook records each box's text and title and answers 1.
    gScriptHooks.MessageBox = [&](const std::string& text, const std::string& title, int32_t) {
        boxes.emplace_back(text, title);
        return 1;
    };
    // The input hook echoes its prompt, so din's result shows which prompt it was given.
    gScriptHooks.InputBox = [&](const std::string& prompt, const std::string&) {
        return std::optional<std::string>("typed " + prompt);
    };
    Bc b;
    b.Assign("x").Int(5);
    b.CallStmt("dump", 1).Var("x");
    b.CallStmt("dump", 0);
    b.CallStmt("deb", 1).Var("unset");
    b.CallStmt("dumpenv", 0);
    // din without an argument prompts with "Debug:", which comes back as "typed Debug:".
    b.Return().List(2).Call("din", 1).Str("p").Call("din", 0);
    AddClass("T", {{"f", b.b}});
    // The object's key, "obj", becomes the title of the deb box.
    auto o = Object("T", "obj");
    ValueRef r = o->Execute("f");
    ASSERT_GE(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].first, "int x = 5");
    EXPECT_EQ(boxes[1].first, "No parameter given!");
    // deb of a variable that was never set shows "(not set)".
    EXPECT_EQ(boxes[2].first, "(not set)");
    EXPECT_EQ(boxes[2].second, "obj");
    EXPECT_EQ(boxes[3].first.rfind("[[Dump 1]]\r\n", 0), 0u);
    EXPECT_EQ(boxes.back().first.rfind("[[Dump 3]]", 0), 0u);  // call scope, object, globals
    EXPECT_EQ(r->GetArray()->At(1)->GetString(), "typed p");
    EXPECT_EQ(r->GetArray()->At(2)->GetString(), "typed Debug:");
    // Without a dialog hook: logged, OK and cancel.
    gScriptHooks = ScriptHooks();
    EXPECT_EQ(Call("deb", {"hi"})->GetLong(), 1);
    EXPECT_EQ(Text("din", {}), "");
}

}  // namespace
}  // namespace zun::test
