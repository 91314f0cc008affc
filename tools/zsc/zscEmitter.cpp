/*
 * Turns a parsed unit into class records. Each function's statements and expressions become a byte
 * body, parameters become typed value records, and anything the loader or interpreter would
 * mishandle becomes a warning or a thrown CompileError. Emit walks the classes in their order and
 * builds the callable-name set before any body is emitted. One Code buffer is reused by every
 * FunctionEmitter: each Run clears it and copies the bytes out. Forward jumps are chained through
 * Label and patched when the label is placed. Parent availability and class variables pass from
 * earlier classes to later ones, so class order matters.
 */
#include "tools/zsc/zscEmitter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_set>

#include "core/zRuntime.h"

namespace zun::zsc {

// The index is the type code, 0 to 7, in the order listed; any other code gives an empty name.
const char* TypeName(uint8_t typ) {
    static const char* const kNames[] = {"var", "bool", "byte", "int", "float", "str", "array", "object"};
    return typ < 8 ? kNames[typ] : "";
}

// Names a plain call hands to someone other than the script class: the
// interpreter's special forms, its own built-ins, the host's built-ins and the
// game's function table, in that order of lookup. The compiler is built below
// the engine and the game, so it keeps its own copy of their names.
const std::unordered_set<std::string>& ReservedCallNames() {
    // Built once on first use. IsReservedCallName consults it, and Emit copies it into the
    // callable names so calls of built-ins draw no warning.
    static const std::unordered_set<std::string> kNames = {
        // special forms
        "", "static", "global", "super", "set", "new",
        // engine built-ins
        "iif", "count", "push", "pop", "indexName", "asc", "chr", "ucase", "lcase", "strrev", "trim",
        "repeat", "strlen", "substr", "replace", "trans", "strpos", "stripos", "strrpos", "strripos",
        "sin", "cos", "tan", "atan", "asin", "acos", "pow", "sqr", "abs", "sig", "log", "exp", "fac",
        "dechex", "hexdec", "cbool", "cbyte", "cint", "cfloat", "cstr", "cvar", "clip", "round",
        "cround", "fix", "floor", "ceil", "srand", "rnd", "rand", "lastrnd", "lastrand", "deb", "din",
        "dump", "dumpenv",
        // host built-ins
        "drawPoint", "drawLine", "drawRect", "fillRect", "drawCircle", "clipValue", "clipAngle",
        "angleDiff", "getAngle", "getDist", "beginScene", "endScene", "createRenderTarget",
        "endTextureScene", "applyGamma", "applyTint", "saveScreenshot", "setRenderZ", "loadImage",
        "blt", "bltRotate", "rgba", "rgbx", "rgbGrey", "rgb", "setDiffuseColor", "setBackColor",
        "setGreyscaleColor", "getMouseX", "getMouseY", "getScreenW", "getScreenH", "loadScriptFile",
        "callByName", "debug",
        // the game's functions
        "addTimeCall", "addTimeValue", "addTimeObject", "enableTorch", "inputBox", "msgBox",
        "getPlayerSprite", "removeEmitter", "setRainDensity", "setSnowDensity", "addUpdateObject",
        "removeUpdateObject", "charByName", "charByPos", "findChar", "itemByName", "findItem",
        "doorByName", "findDoor", "lightByName", "findLight", "spriteCreate", "spriteSetSrc",
        "itemCreate", "itemSetVisible", "itemSetMirrored", "itemSetShadow", "itemSetPos",
        "itemSetSize", "itemSetRot", "itemSetClass", "itemSetCollision", "itemRemove", "charSetDir",
        "charSetVisible", "charSetMirrored", "charSetShadow", "charCreate", "charSetClass",
        "charSetCollision", "charLookChar", "charLookPlayer", "playerLookCursor", "playerLookChar",
        "playerSetPath", "charSetPath", "charRemove", "shapeCreate", "areaCreate", "setGameTime",
        "getGameTime", "isWater", "setCursorEvent", "getPlayerObject", "getGameObject",
        "getLevelObject", "getMouseGameX", "getMouseGameY", "gestureMode", "setGestureCenter",
        "setGestureFunctions", "clearGestures", "addGesture", "playMusic", "setMusicVolume",
        "stopMusic", "setPlayerDir", "loadLevel", "setPos", "setCharZoom", "setCharColor", "setDir",
        "getDir", "setRot", "setFrameX", "setFrameY", "animateTo", "setAlwaysAnimate", "lookAtPlayer",
        "playerLookAt", "tryToMove", "setPath", "stopMoving", "pathComplete", "pathMoving",
        "playSound", "setFrameOffset", "setOffsetDir", "setCollisionPoint", "checkCollision",
        "createEmitter", "ask", "msgBack", "msg", "flash", "assignLens", "pointRotate",
        "pointAnglePoint", "linesCrossing", "lineHitLine", "pointDistCircle", "pointDistLine",
        "pointDistPoint", "pointHitCircle", "circleHitCircle", "vecAdd", "vecSub", "vecDot",
        "vecLength", "vecNormal", "vecScale", "setRenderBuffer", "getRenderBuffer",
        "setTextureFilter", "setAlphaMode", "setAlphaValue", "setRenderZoom", "setFullScreen",
        "doGameUpdates", "setCaption", "exitGame",
    };
    return kNames;
}

namespace {

// Diagnostics hold UTF-8 while source texts are Windows-1252, so names are converted before being
// quoted for a message.
std::string Quote(std::string_view cp1252) { return std::string(1, '\'').append(Cp1252ToUtf8(cp1252)).append(1, '\''); }

// A growing function body. Texts are Windows-1252 and go out as UTF-16LE.
// One is kept for all the functions of a unit, so its room is found once.
class Code {
public:
    // The offset the next byte will take: labels use it as their position and jumps use it as the
    // site of the operand to patch.
    int32_t Pos() const { return int32_t(n_); }
    size_t Size() const { return n_; }
    void Clear() { n_ = 0; }
    // Copies only the body; buf_ keeps its room so the next function of the unit need not grow it
    // again.
    std::vector<uint8_t> Take() const { return std::vector<uint8_t>(buf_.begin(), buf_.begin() + ptrdiff_t(n_)); }

    // Room reserves the bytes first, so a Byte, Long or Single is always written into space
    // already counted in n_.
    void Byte(uint8_t b) { *Room(1) = b; }
    void Long(int32_t v) { Put(Room(4), v); }
    void Single(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Long(int32_t(u));
    }
    // Writes a 4-byte byte count and then 2 bytes per character: "A" becomes 02 00 00 00 41 00.
    void StringU(std::string_view text) {
        uint8_t* out = Room(4 + text.size() * 2);
        Put(out, int32_t(text.size() * 2));
        out += 4;
        // Bytes below 0x80 and from 0xA0 upward are taken as they are; only 0x80 to 0x9F go
        // through the Windows-1252 table.
        for (unsigned char c : text) {
            // Only 80..9F differ from their code points.
            char16_t u = (c < 0x80 || c >= 0xA0) ? char16_t(c) : Cp1252ToUnicode(c);
            *out++ = uint8_t(u & 0xFF);
            *out++ = uint8_t(u >> 8);
        }
    }
    void Bytes(const List<uint8_t>& raw) {
        if (!raw.empty()) std::memcpy(Room(raw.size()), raw.Data, raw.size());
    }
    void Bytes(std::string_view raw) {
        if (!raw.empty()) std::memcpy(Room(raw.size()), raw.data(), raw.size());
    }
    // Reads the 4 little-endian bytes at `at`. Place relies on this to follow a label's chain of
    // waiting jumps.
    int32_t ReadLong(int32_t at) const {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= uint32_t(buf_[size_t(at) + i]) << (8 * i);
        return int32_t(u);
    }
    // Overwrites 4 bytes that were already emitted, so `at` plus 4 must lie within the body.
    void PatchLong(int32_t at, int32_t v) { Put(&buf_[size_t(at)], v); }

private:
    std::vector<uint8_t> buf_;  // room; the body is the first n_ bytes
    size_t n_ = 0;

    // Grows to the larger of double the size and the need plus 4096: from empty, a 4-byte request
    // gives 4100 bytes. The returned pointer holds only until the next call, because a resize may
    // move the buffer.
    uint8_t* Room(size_t k) {
        if (buf_.size() - n_ < k) buf_.resize(std::max(buf_.size() * 2, n_ + k + 4096));
        uint8_t* at = buf_.data() + n_;
        n_ += k;
        return at;
    }
    static void Put(uint8_t* at, int32_t v) {
        uint32_t u = uint32_t(v);
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(u >> (8 * i));
    }
};

// A place in the body that jumps point to. The jumps written before it is
// placed are chained through their own operands (each holds the offset of the
// one before, -1 ending the chain) and patched when it is.
struct Label {
    // -1 while the label has not been placed; after that, the offset of its target.
    int32_t At = -1;
    int32_t Waiting = -1;  // offset of the last operand waiting for At
};

// Positions of a body may not exceed what a Long jump target can hold.
constexpr size_t MaxBodyBytes = 0x7FFFFFF0;

// The names a plain call can reach: the built-ins, the game's functions and
// every function of the unit's classes. A name outside them is most often a
// misspelling, which finds nothing when it runs; but a class may be the
// parent of classes in other files whose functions it calls (a base class
// kept apart from its children), and the call is right when the object is
// one of those. So the warning asks rather than tells.
struct CallableNames {
    // The views refer to the strings handed to Add, so those names must outlive the set.
    std::unordered_set<std::string_view> Set;
    // Own copies, in first-added order, for Nearest to weigh.
    std::vector<std::string> List;  // for the nearest
    // The nearest name is looked for this many times at most: each look
    // weighs every name, and a file of many thousands of such calls must
    // not hold the compile up for minutes.
    int SuggestionsLeft = 100;

    // Empty names and repeats are dropped, so Set and List always hold the same names.
    void Add(std::string_view name) {
        if (!name.empty() && Set.insert(name).second) List.emplace_back(name);
    }
};

// Emits one function body at a time into the shared Code. It keeps a stack of enclosing loops and
// selects for break and continue, and it warns about calls that would fail or find nothing when
// they run.
class FunctionEmitter {
public:
    // `callable`, when given, are the names a plain call may have without a warning.
    FunctionEmitter(Code& code, Diagnostics& diag, bool initialiser, const ClassDecl* owner = nullptr,
                    CallableNames* callable = nullptr)
        : diag_(diag), init_(initialiser), owner_(owner), callable_(callable), c_(code) {}

    // Each Run clears the shared buffer first, so the bytes of the previous function have to be
    // taken out before the next Run.
    std::vector<uint8_t> Run(const List<StmtPtr>& body) {
        c_.Clear();
        for (const auto& s : body) Stmt(*s);
        return c_.Take();
    }

private:
    Diagnostics& diag_;
    // True for the class-level initialiser, which changes the warnings given for super and
    // qualified calls.
    bool init_;
    // Null for the initialiser, which turns off the parent check on qualified calls.
    const ClassDecl* owner_;
    // Null turns off the unknown-name warning; Emit passes null when a class's parents are not all
    // in this unit.
    CallableNames* callable_;
    Code& c_;

    // Break goes to the innermost entry; continue looks for the innermost entry with a Continue
    // label.
    struct Breakable {
        Label* Break;
        Label* Continue;  // null for a select
    };
    std::vector<Breakable> targets_;

    // Called at the start of every statement and expression, so a body that crosses the limit
    // fails at the first node after it.
    void Check(SrcPos at) {
        if (c_.Size() > MaxBodyBytes) throw CompileError(at, "function body too large");
    }

    // The jump statement: 02, then the target counted from 1.
    void JumpTo(Label& l) {
        // With the label placed, its offset plus one is written. Otherwise the operand holds the
        // previous waiting site: jumps at 10 and then 20 write -1 and 10, and Waiting becomes 20.
        c_.Byte(0x02);
        if (l.At >= 0) {
            c_.Long(l.At + 1);
        } else {
            int32_t site = c_.Pos();
            c_.Long(l.Waiting);
            l.Waiting = site;
        }
    }
    // Walks the chain from the newest site, reading each link before overwriting it: placed at 30,
    // the sites 20 and then 10 each receive 31, and the -1 at 10 ends the walk.
    void Place(Label& l) {
        l.At = c_.Pos();
        for (int32_t site = l.Waiting; site >= 0;) {
            int32_t before = c_.ReadLong(site);
            c_.PatchLong(site, l.At + 1);
            site = before;
        }
        l.Waiting = -1;
    }

    void Stmts(const List<StmtPtr>& list) {
        for (const auto& s : list) Stmt(*s);
    }

    void Stmt(const zsc::Stmt& s) {
        Check(s.Pos);
        switch (s.Kind) {
            case SK::Empty: return;
            case SK::Nop: c_.Byte(0x00); return;
            case SK::Block: Stmts(s.Stmts); return;
            // Raw bytes from the parser go out unchanged, without any check.
            case SK::Raw: c_.Bytes(s.Raw); return;
            case SK::Assign:
                // 04, then the target's own expression bytes, whose first byte is the
                // form (05 name, 06 path, 09 member access), then the value.
                c_.Byte(0x04);
                Expr(*s.Target);
                Expr(*s.Value);
                return;
            case SK::Call:
            // A call or member access used as a statement is just its expression bytes.
            case SK::Member: Expr(*s.Value); return;
            case SK::Return:
                // A return without a value writes 0x00 where a value would go, so the instruction
                // always has an operand.
                c_.Byte(0x03);
                if (s.Value)
                    Expr(*s.Value);
                else
                    c_.Byte(0x00);
                return;
            case SK::Incr:
            case SK::Decr:
                c_.Byte(s.Kind == SK::Incr ? 0x34 : 0x35);
                Expr(*s.Target);
                return;
            // Lays out 0x14, the condition, and a jump to the else part or to the end; then the
            // then-branch, and with an else a jump over it to the end.
            case SK::If: {
                Label otherwise, end;
                c_.Byte(0x14);
                Expr(*s.Cond);
                JumpTo(s.Else ? otherwise : end);
                Stmt(*s.Then);
                if (s.Else) {
                    JumpTo(end);
                    Place(otherwise);
                    Stmt(*s.Else);
                }
                Place(end);
                return;
            }
            case SK::While: {
                // Continue goes back to top, so the condition is evaluated again; the closing jump
                // to top repeats the loop.
                Label top, end;
                Place(top);
                c_.Byte(0x14);
                Expr(*s.Cond);
                JumpTo(end);
                targets_.push_back({&end, &top});
                Stmt(*s.Body);
                targets_.pop_back();
                JumpTo(top);
                Place(end);
                return;
            }
            // The body comes first and runs at least once; continue goes to cont, just before the
            // condition, rather than to top.
            case SK::Do: {
                Label top, cont, end;
                Place(top);
                targets_.push_back({&end, &cont});
                Stmt(*s.Body);
                targets_.pop_back();
                Place(cont);
                c_.Byte(0x14);
                Expr(*s.Cond);
                JumpTo(end);
                JumpTo(top);
                Place(end);
                return;
            }
            // Continue goes to cont, so the update still runs before the next test. Without a
            // condition no test is written and the loop is left only by break or return.
            case SK::For: {
                Label top, cont, end;
                if (s.Init) Stmt(*s.Init);
                Place(top);
                if (s.Cond) {
                    c_.Byte(0x14);
                    Expr(*s.Cond);
                    JumpTo(end);
                }
                targets_.push_back({&end, &cont});
                Stmt(*s.Body);
                targets_.pop_back();
                Place(cont);
                if (s.Update) Stmt(*s.Update);
                JumpTo(top);
                Place(end);
                return;
            }
            case SK::Break:
                // Break leaves the innermost loop or select.
                if (targets_.empty()) throw CompileError(s.Pos, "'break' outside a loop or select");
                JumpTo(*targets_.back().Break);
                return;
            case SK::Continue: {
                // Selects push a null Continue, so a continue inside a select skips it and reaches
                // the loop around it.
                for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
                    if (it->Continue) {
                        JumpTo(*it->Continue);
                        return;
                    }
                throw CompileError(s.Pos, "'continue' outside a loop");
            }
            case SK::Select: return Select(s);
        }
    }

    // Lays out 0x15, the selected value and a count byte; then, for each test, its bytes and a
    // jump to its section's body; then a jump to the default body or to the end, followed by the
    // bodies.
    void Select(const zsc::Stmt& s) {
        size_t tests = 0;
        for (const auto& sec : s.Sections) tests += sec.Tests.size();
        // The count is written as a single byte, so the limit is enforced before the cast:
        // sections with 3 and 2 tests write 5.
        if (tests > size_t(MaxSelectCases))
            throw CompileError(s.Pos, "a select holds at most 255 case tests");
        // One label per section, so every test of a section jumps to the same body.
        std::vector<Label> bodies(s.Sections.size());
        Label fallback, end;
        c_.Byte(0x15);
        Expr(*s.Cond);
        c_.Byte(uint8_t(tests));
        for (size_t i = 0; i < s.Sections.size(); ++i) {
            const auto& sec = s.Sections[i];
            for (const auto& t : sec.Tests) {
                if (sec.K == SelectSection::Case) {
                    // The case value comes first: an operator whose first operand is
                    // a var value gives nothing, and the selected value may be one.
                    c_.Byte(0x1E);
                    Expr(*t);
                    c_.Byte(0x16);
                } else {
                    Expr(*t);
                }
                JumpTo(bodies[i]);
            }
        }
        // Only a last section is treated as the default; with none, a value that matches no test
        // jumps to the end.
        bool hasDefault = !s.Sections.empty() && s.Sections.back().K == SelectSection::Default;
        JumpTo(hasDefault ? bodies.back() : end);
        targets_.push_back({&end, nullptr});
        for (size_t i = 0; i < s.Sections.size(); ++i) {
            const auto& sec = s.Sections[i];
            Place(bodies[i]);
            Stmts(sec.Body);
            // Each non-default body ends with a jump to the end, so control does not fall into the
            // next section; a last default section simply runs on to the end.
            if (sec.K != SelectSection::Default) JumpTo(end);
        }
        targets_.pop_back();
        Place(end);
    }

    // A path is written as its text, a Long count and the bytes of its items.
    void Path(const zsc::Expr& e) {
        c_.StringU(e.Text);
        c_.Long(e.Append ? 0 : int32_t(e.Items.size()));
        for (const auto& x : e.Items) Expr(*x);
    }

    // Class-level code has no class when it runs, so super and qualified calls there draw warnings
    // instead of the parent check.
    void Call(const zsc::Expr& e) {
        if (init_) {
            if (e.Text == "super")
                diag_.Warn(e.Pos, "'super' in class-level code fails when it runs: the initialiser runs "
                                  "without a class");
            else if (e.Text.find('.') != std::string_view::npos)
                diag_.Warn(e.Pos, "qualified call " + Quote(e.Text) +
                                      " in class-level code fails when it runs: the initialiser runs "
                                      "without a class");
        } else if (owner_ && e.Text.find('.') != std::string_view::npos) {
            // The class part runs up to the first '.': for "Base.draw" it is "Base", which has to
            // name one of the owner's parents.
            std::string_view cls = e.Text.substr(0, e.Text.find('.'));
            bool isParent = std::any_of(owner_->Parents.begin(), owner_->Parents.end(),
                                        [&](const ClassDecl::Parent& p) { return p.Name == cls; });
            if (!isParent)
                diag_.Warn(e.Pos, Quote(cls) + " is not a parent of class " + Quote(owner_->Name) +
                                      ": the qualified call runs nothing");
        }
        // Only plain names are checked against the callable set; qualified calls go through the
        // checks above.
        if (callable_ && e.Text.find('.') == std::string_view::npos && !callable_->Set.count(e.Text)) {
            const std::string* near = nullptr;
            // Once the budget of looks is spent, the warning is still given but without a
            // suggestion.
            if (callable_->SuggestionsLeft > 0) {
                --callable_->SuggestionsLeft;
                near = Nearest(e.Text, callable_->List);
            }
            diag_.Warn(e.Pos, "call of " + Quote(e.Text) +
                                  ", which is no function of this file's classes, no game function and no "
                                  "built-in: misspelt" +
                                  (near ? " (did you mean " + Quote(*near) + "?)" : std::string()) +
                                  ", or a function of a child class in another file?");
        }
        // The call is written as the name, the argument count and each argument in order.
        c_.StringU(e.Text);
        c_.Long(int32_t(e.Items.size()));
        for (const auto& x : e.Items) Expr(*x);
    }

    void Expr(const zsc::Expr& e) {
        Check(e.Pos);
        switch (e.Kind) {
            case EK::Empty: c_.Byte(0x00); return;
            case EK::Bool:
                c_.Byte(0x0A);
                c_.Byte(e.Bool ? 1 : 0);
                return;
            case EK::Byte:
                c_.Byte(0x0B);
                c_.Byte(uint8_t(e.Int));
                return;
            case EK::Int:
                c_.Byte(0x0C);
                // Int writes 0x0C and its 4 bytes little-endian; Float writes 0x0D and the float's
                // bit pattern in the same way.
                c_.Long(e.Int);
                return;
            case EK::Float:
                c_.Byte(0x0D);
                c_.Single(e.Float);
                return;
            case EK::Str:
                // The lead byte of a text comes from the parser's Code, not from a fixed value
                // here.
                c_.Byte(e.Code);
                c_.StringU(e.Text);
                return;
            case EK::Var:
                c_.Byte(0x05);
                c_.StringU(e.Text);
                return;
            case EK::Path:
                c_.Byte(0x06);
                Path(e);
                return;
            case EK::Array:
                c_.Byte(0x07);
                c_.Long(int32_t(e.Items.size()));
                for (const auto& x : e.Items) Expr(*x);
                return;
            case EK::Call:
                c_.Byte(0x08);
                Call(e);
                return;
            case EK::Member:
                c_.Byte(0x09);
                Expr(*e.A);
                MemberPart(*e.B);
                return;
            case EK::AssignValue:
                c_.Byte(0x04);
                Expr(*e.A);
                Expr(*e.B);
                return;
            case EK::This: c_.Byte(0x17); return;
            case EK::Selected: c_.Byte(0x16); return;
            case EK::Unary:
                // Operators are prefix: the operator byte from Code, then each operand's bytes.
                c_.Byte(e.Code);
                Expr(*e.A);
                return;
            case EK::Binary:
                c_.Byte(e.Code);
                Expr(*e.A);
                Expr(*e.B);
                return;
            case EK::In: {
                // Writes 0x29, the tested value, 0x00, a Long, then the list; the existing comment
                // gives what the Long holds.
                c_.Byte(0x29);
                Expr(*e.A);
                c_.Byte(0x00);
                // Zero is written as a placeholder, because the list's length is known only after
                // its bytes are emitted.
                int32_t site = c_.Pos();
                c_.Long(0);
                Expr(*e.B);
                // Where reading goes on after a match: the plain offset after the list.
                c_.PatchLong(site, c_.Pos());
                return;
            }
            case EK::Raw: c_.Bytes(e.Text); return;
        }
    }

    // The member side of an access: calls there run in the target object, so the
    // class-level warnings about qualified calls do not apply.
    void MemberPart(const zsc::Expr& e) {
        // Calls on the member side are written directly, with the same layout as Call but without
        // its warnings.
        if (e.Kind == EK::Call) {
            c_.Byte(0x08);
            c_.StringU(e.Text);
            c_.Long(int32_t(e.Items.size()));
            for (const auto& x : e.Items) Expr(*x);
            return;
        }
        Expr(e);
    }
};

// ---- parameters ------------------------------------------------------------

bool IsLiteral(const zsc::Expr& e) {
    switch (e.Kind) {
        case EK::Bool:
        case EK::Byte:
        case EK::Int:
        case EK::Float:
        case EK::Str: return true;
        case EK::Array:
            return std::all_of(e.Items.begin(), e.Items.end(), [](const ExprPtr& x) { return IsLiteral(*x); });
        default: return false;
    }
}

// The type a literal has on its own.
uint8_t LiteralType(const zsc::Expr& e) {
    // The codes follow TypeName: 1 bool, 2 byte, 3 int, 4 float, 5 str; anything else, here an
    // array, gives 6.
    switch (e.Kind) {
        case EK::Bool: return 1;
        case EK::Byte: return 2;
        case EK::Int: return 3;
        case EK::Float: return 4;
        case EK::Str: return 5;
        default: return 6;
    }
}

// Seven significant digits with trailing zeros dropped: 0.1f gives "0.1" and 1e10f gives "1E+10".
std::string FloatText(float f) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.7G", double(f));
    return buf;
}

// Converts a literal default to the parameter's type or throws. An int fits a byte only from 0 to
// 255 (300 is a range error), an int or byte widens to float (7 becomes 7.0), and each array item
// keeps its own literal type.
ValueRecord LiteralValue(const zsc::Expr& e, uint8_t typ, std::string_view name) {
    ValueRecord v;
    v.Typ = typ;
    v.Name = name;
    uint8_t own = LiteralType(e);
    auto mismatch = [&]() -> CompileError {
        return CompileError(e.Pos, std::string("a default of type ") + TypeName(own) +
                                       " does not fit a parameter of type " + TypeName(typ));
    };
    switch (typ) {
        // A var keeps its default as text: true becomes "True", 12 becomes "12", 2.5f becomes
        // "2.5".
        case 0:  // var: stored as its text form
            switch (e.Kind) {
                case EK::Bool: v.Text = e.Bool ? "True" : "False"; break;
                case EK::Byte:
                case EK::Int: v.Text = std::to_string(e.Int); break;
                case EK::Float: v.Text = FloatText(e.Float); break;
                case EK::Str: v.Text = e.Text; break;
                default: throw mismatch();
            }
            break;
        case 1:
            if (e.Kind != EK::Bool) throw mismatch();
            v.Bool = e.Bool;
            break;
        case 2:
            if (e.Kind == EK::Byte || (e.Kind == EK::Int && e.Int >= 0 && e.Int <= 255))
                v.Byte = uint8_t(e.Int);
            else if (e.Kind == EK::Int)
                throw CompileError(e.Pos, "default out of range for a byte parameter (0..255)");
            else
                throw mismatch();
            break;
        case 3:
            if (e.Kind != EK::Int && e.Kind != EK::Byte) throw mismatch();
            v.Long = e.Int;
            break;
        case 4:
            if (e.Kind == EK::Float)
                v.Single = e.Float;
            else if (e.Kind == EK::Int || e.Kind == EK::Byte)
                v.Single = float(e.Int);
            else
                throw mismatch();
            break;
        case 5:
            if (e.Kind != EK::Str) throw mismatch();
            v.Text = e.Text;
            break;
        case 6:
            if (e.Kind != EK::Array) throw mismatch();
            // Items carry no name and are converted recursively, so nested lists are handled the
            // same way.
            for (const auto& x : e.Items) v.Items.push_back(LiteralValue(*x, LiteralType(*x), ""));
            break;
        default: throw CompileError(e.Pos, "an object parameter takes no default");
    }
    return v;
}

// With no default the record has just a type and a name; an untyped parameter becomes var.
ValueRecord ParamValue(const ParamDecl& p) {
    if (!p.Default) {
        ValueRecord v;
        v.Typ = uint8_t(p.Type == ptNone ? ptVar : p.Type);
        v.Name = p.Name;
        return v;  // the type's zero value ("" for var)
    }
    if (!IsLiteral(*p.Default))
        throw CompileError(p.Default->Pos,
                           "a parameter default must be a literal: a number, a text, true, false or a list of them");
    // An untyped parameter with a default takes the default's own type, so a default of 5 makes it
    // an int.
    uint8_t typ = p.Type == ptNone ? LiteralType(*p.Default) : uint8_t(p.Type);
    if (typ == ptObject) throw CompileError(p.Default->Pos, "an object parameter takes no default");
    return LiteralValue(*p.Default, typ, p.Name);
}

// Names the class-level code assigns: the class's variables.
void CollectAssigned(const zsc::Stmt& s, std::set<std::string_view>& out) {
    // Only statement-level assignments whose target is a plain name or a path are recorded;
    // assignments inside expressions are not.
    if (s.Kind == SK::Assign && (s.Target->Kind == EK::Var || s.Target->Kind == EK::Path))
        out.insert(s.Target->Text);
    // Walks every nested statement, including loop parts and select sections, so assignments
    // inside branches count too.
    for (const auto* child : {s.Then, s.Else, s.Body, s.Init, s.Update})
        if (child) CollectAssigned(*child, out);
    for (const auto& c : s.Stmts) CollectAssigned(*c, out);
    for (const auto& sec : s.Sections)
        for (const auto& c : sec.Body) CollectAssigned(*c, out);
}

}  // namespace

// Every dotted name counts as well, because a call of a name with '.' is always a qualified call.
bool IsReservedCallName(const std::string& name) {
    return ReservedCallNames().count(name) != 0 || name.find('.') != std::string::npos;
}

// Builds one ClassRecord per class in unit order. Classes are handled one at a time, and every
// check that looks at parents reads results already computed for earlier classes.
std::vector<ClassRecord> Emit(const Unit& unit, Diagnostics& diag) {
    std::vector<ClassRecord> out;
    out.reserve(unit.Classes.size());
    Code code;
    CallableNames callable;
    // All function names of all classes go in before any body is emitted, so a call may name a
    // function of a later class.
    for (const std::string& n : ReservedCallNames()) callable.Add(n);
    for (const ClassDecl& c : unit.Classes)
        for (const FuncDecl& f : c.Funcs) callable.Add(f.Name);
    // Whether every class a class inherits from is in this unit: a parent
    // loaded from another file brings functions this compile cannot see.
    std::vector<bool> wholeFamily(unit.Classes.size(), true);
    // Class variables per class index, own and inherited from classes of this unit.
    std::vector<std::set<std::string_view>> vars(unit.Classes.size());
    // The order of this loop matters: wholeFamily and vars of a class are filled in before any
    // later class reads them.
    for (size_t ci = 0; ci < unit.Classes.size(); ++ci) {
        const ClassDecl& c = unit.Classes[ci];
        ClassRecord rec;
        rec.Name = c.Name;
        for (const auto& p : c.Parents) {
            // The loader resolves parents against the classes loaded before the
            // child; one that only comes later in this file would be dropped.
            bool earlier = false, later = false;
            for (size_t k = 0; k < unit.Classes.size(); ++k) {
                if (unit.Classes[k].Name != p.Name) continue;
                if (k < ci) earlier = true;
                if (k > ci) later = true;
            }
            // The error comes only when the parent name appears later and never earlier; a name
            // found nowhere in the unit is taken to come from another file.
            if (!earlier && later)
                throw CompileError(p.Pos, "parent class " + Quote(p.Name) +
                                              " is declared later in this file; a parent must come before "
                                              "its children");
            rec.Parents.emplace_back(p.Name);
            bool known = false;
            // The newest earlier class of that name decides, and it passes on its own wholeFamily,
            // so one parent from outside the unit clears the flag for grandchildren too.
            for (size_t k = ci; k-- > 0;)
                if (unit.Classes[k].Name == p.Name) {
                    known = wholeFamily[k];
                    break;
                }
            if (!known) wholeFamily[ci] = false;
        }
        // When functions may come from parents outside the unit, unknown-name warnings are turned
        // off for the whole class.
        CallableNames* checked = wholeFamily[ci] ? &callable : nullptr;
        // Takes the class's own variables from its initialiser, then merges in each parent's
        // already merged set, so variables pass down several generations.
        for (const auto& s : c.Init) CollectAssigned(*s, vars[ci]);
        for (const auto& p : c.Parents) {
            // The newest earlier class of that name is the one the loader takes.
            for (size_t k = ci; k-- > 0;)
                if (unit.Classes[k].Name == p.Name) {
                    vars[ci].insert(vars[k].begin(), vars[k].end());
                    break;
                }
        }

        std::set<std::string_view> seen;
        for (const auto& f : c.Funcs) {
            // The duplicate test runs before the empty-name test, so a second unnamed function is
            // reported as a duplicate.
            if (!seen.insert(f.Name).second)
                throw CompileError(f.Pos, "function " + Quote(f.Name) + " is already defined in class " +
                                              Quote(c.Name));
            if (f.Name.empty())
                throw CompileError(f.Pos, "a function needs a name");
            // These functions are kept with a warning: a dotted name can only be reached as a
            // qualified call, and a reserved name only as Class::name.
            if (f.Name.find('.') != std::string_view::npos)
                diag.Warn(f.Pos, "function " + Quote(f.Name) +
                                     " can never be called by its name: a call of a name with '.' is a "
                                     "qualified call");
            else if (IsReservedCallName(std::string(f.Name)))
                diag.Warn(f.Pos, "function " + Quote(f.Name) +
                                     " can never be called by its plain name: the built-in of that name "
                                     "answers first (a qualified call Class::" +
                                     Cp1252ToUtf8(f.Name) + "(...) reaches it)");
            FunctionRecord fr;
            fr.Name = f.Name;
            // A super function gets no body and no ordinary parameters.
            if (f.Super) {
                fr.Super = true;
                if (f.SuperNamed) {
                    ValueRecord v;
                    // When a parent is named, it is stored as the name of a single parameter
                    // record.
                    v.Name = f.SuperParent;
                    fr.Params.push_back(v);
                    bool isParent = std::any_of(c.Parents.begin(), c.Parents.end(),
                                                [&](const ClassDecl::Parent& p) { return p.Name == f.SuperParent; });
                    if (!isParent)
                        diag.Warn(f.SuperParentPos, Quote(f.SuperParent) + " is not a parent of class " +
                                                        Quote(c.Name) + ": calling " + Quote(f.Name) +
                                                        " runs nothing");
                }
            } else {
                // Each parameter name may appear once. One that shares a class variable's name is
                // kept, with a warning.
                std::set<std::string_view> names;
                for (const auto& p : f.Params) {
                    if (!names.insert(p.Name).second)
                        throw CompileError(p.Pos, "parameter " + Quote(p.Name) + " is declared twice");
                    if (vars[ci].count(p.Name))
                        diag.Warn(p.Pos, "parameter " + Quote(p.Name) +
                                             " has the name of a class variable: the argument is written "
                                             "into that variable and no local is made");
                    fr.Params.push_back(ParamValue(p));
                }
                // Ordinary functions are emitted with their class as owner, so qualified calls are
                // checked against its parents.
                fr.Body = FunctionEmitter(code, diag, false, &c, checked).Run(f.Body);
            }
            rec.Functions.push_back(std::move(fr));
        }
        // The initialiser is emitted last, in initialiser mode and with no owner, from the class's
        // Init statements passed as their data pointer and count.
        rec.Init.Body = FunctionEmitter(code, diag, true, nullptr, checked).Run(List<StmtPtr>{const_cast<StmtPtr*>(c.Init.data()), c.Init.size()});
        out.push_back(std::move(rec));
    }
    return out;
}

}  // namespace zun::zsc
