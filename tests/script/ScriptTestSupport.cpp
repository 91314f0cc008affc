/*
 * Builds the byte records the script engine imports, so tests can write function bodies as raw
 * bytes and load them as the engine would. WriteValue writes one typed, named value.
 * FunctionRecord lays out a function, and ClassChunk joins a class header, its function records
 * and a nameless initialiser record; ScriptFile wraps chunks into a whole file. MakeFunction and
 * AddClass read those bytes back through Import, and AddClass registers the class in the shared
 * zScript. ScriptTest resets that shared state and the hooks around each test, and RunBody runs a
 * body as method f of a fresh class T.
 */
#include "ScriptTestSupport.h"

#include "core/zCore.h"

namespace zun::test {

void WriteValue(zStream& s, uint8_t typ, const std::string& name, const HostValue& content) {
    s.WriteByte(typ);
    s.WriteStringU(name);
    switch (typ) {
        case typVar: s.WriteStringU(content.ToText()); break;
        case typBool: s.WriteBool(content.ToBool()); break;
        case typByte: s.WriteByte(content.ToByte()); break;
        case typInt: s.WriteLong(content.ToLong()); break;
        case typFloat: s.WriteSingle(content.ToSingle()); break;
        case typStr: s.WriteStringU(content.ToText()); break;
        // An array value is written as a count of 0, whatever its content holds.
        case typArray: s.WriteLong(0); break;
        // Any other type writes only its type byte and name, with no content after them.
        default: break;
    }
}

std::vector<uint8_t> FunctionRecord(const std::string& name, const std::vector<uint8_t>& body,
                                    const std::vector<ParamSpec>& params, bool super) {
    zStream s;
    s.WriteStringU(name);
    s.WriteBool(super);
    s.WriteLong(static_cast<int32_t>(params.size()));
    for (const auto& p : params) WriteValue(s, p.typ, p.name, p.def);
    s.WriteLong(static_cast<int32_t>(body.size()));
    // An empty body still gets a one-element byte array: declared length 0, then array length 1
    // and a single 0 byte.
    if (body.empty()) {
        s.WriteLong(1);
        s.WriteByte(0);
    } else {
        s.WriteLong(static_cast<int32_t>(body.size()));
        for (uint8_t c : body) s.WriteByte(c);
    }
    return s.Bytes();
}

FunctionRef MakeFunction(const std::string& name, const std::vector<uint8_t>& body,
                         const std::vector<ParamSpec>& params, bool super) {
    zStream s(FunctionRecord(name, body, params, super));
    auto f = std::make_shared<zScriptFunction>();
    f->Import(s);
    return f;
}

std::vector<uint8_t> ClassChunk(const std::string& name, const std::vector<FnSpec>& fns,
                                const std::vector<uint8_t>& initBody, const std::vector<std::string>& inherits) {
    zStream s;
    s.WriteStringU(name);
    s.WriteLong(static_cast<int32_t>(inherits.size()));
    for (const auto& n : inherits) s.WriteString(n);
    s.WriteLong(static_cast<int32_t>(fns.size()));
    // The header is taken out of the stream here because the function records are built in streams
    // of their own and appended byte by byte after it.
    std::vector<uint8_t> out = s.Bytes();
    for (const auto& f : fns) {
        auto rec = FunctionRecord(f.name, f.body, f.params, f.super);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    // The initialiser is a nameless function record placed last in the chunk; an empty initBody
    // takes the one-zero-byte form above.
    auto init = FunctionRecord("", initBody);
    out.insert(out.end(), init.begin(), init.end());
    return out;
}

std::shared_ptr<zScriptClass> AddClass(const std::string& name, const std::vector<FnSpec>& fns,
                                       const std::vector<uint8_t>& initBody,
                                       const std::vector<std::string>& inherits) {
    zStream s(ClassChunk(name, fns, initBody, inherits));
    auto c = std::make_shared<zScriptClass>();
    c->Import(s);
    // A class whose name is already registered gets an InheritLevel one above the class
    // FindScriptClass returns, and the old class stays in Classes.
    if (auto old = zScript.FindScriptClass(c->Name)) c->InheritLevel = static_cast<uint8_t>(old->InheritLevel + 1);
    c->LoadInherits();
    zScript.Classes.push_back(c);
    return c;
}

std::vector<uint8_t> ScriptFile(const std::vector<std::vector<uint8_t>>& classChunks) {
    zStream s;
    s.WriteLong(0);
    s.WriteLong(static_cast<int32_t>(classChunks.size()));
    int n = 0;
    for (const auto& c : classChunks) {
        s.WriteString("zScriptClass");
        s.WriteByte(1);
        char guid[40];
        // Each chunk gets its counter as a 32-digit, zero-padded string, so the second is 31 zeros
        // then 2; the 40-byte buffer holds the 32 digits and the terminator.
        std::snprintf(guid, sizeof guid, "%032d", ++n);
        s.WriteString(guid);
        s.WriteLong(0);
        // The class data, then an empty meta record.
        std::vector<uint8_t> data = c;
        data.insert(data.end(), 12, 0);
        s.WriteLong(static_cast<int32_t>(data.size()));
        s.WriteLong(static_cast<int32_t>(data.size()));
        for (uint8_t x : data) s.WriteByte(x);
    }
    return s.Bytes();
}

void ScriptTest::SetUp() {
    zCore.DecimalSeparator = std::string(1, '.');
    zScript.Script_Initialize();
    zScript.StepBudget = -1;
    // The call limits go back to the values a fresh zScriptModule carries, undoing any test that
    // lowered them.
    zScript.MaxCallSteps = zScriptModule().MaxCallSteps;
    zScript.MaxCallNanos = zScriptModule().MaxCallNanos;
    zScript.MaxFrameNanos = zScriptModule().MaxFrameNanos;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers run the steps several times slower: the time behind
    // them gets the same room, so that these tests meet the bounds they name.
    zScript.MaxCallNanos = zScript.MaxFrameNanos = 10'000'000'000;
#endif
    // Hooks and devices are reset here and in TearDown, so a hook a test sets, such as a lambda
    // capturing that test's locals, never outlives it.
    gScriptHooks = ScriptHooks();
    gScriptDevices = ScriptDevices();
    log.Clear();
}

void ScriptTest::TearDown() {
    gScriptHooks = ScriptHooks();
    gScriptDevices = ScriptDevices();
    // With a class left registered, the next AddClass of the same name would raise its
    // InheritLevel instead of starting afresh.
    zScript.Classes.clear();
    zScript.StepBudget = -1;
}

std::shared_ptr<zScriptObject> ScriptTest::Object(const std::string& cls, const std::string& key) {
    auto o = zScriptObject::New();
    // A failed SetClass counts as a test failure, but the object is still returned.
    EXPECT_TRUE(o->SetClass(cls, key));
    return o;
}

ValueRef ScriptTest::RunBody(const std::vector<uint8_t>& body, std::initializer_list<HostValue> args,
                             const std::vector<ParamSpec>& params) {
    // Each call registers another class T, so a test that runs several bodies clears
    // zScript.Classes in between.
    AddClass("T", {{"f", body, params}});
    auto o = Object("T");
    return o->Execute("f", args);
}

}  // namespace zun::test
