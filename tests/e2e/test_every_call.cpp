// Every function a script can call, and the statements that copy, compare
// and search, each looped without end inside a frame of the real program on
// the demo's game folder, with the largest arguments a script can hand it (a
// megabyte of text, a million entries, the worst shapes of a search, sounds
// at a prime rate): whatever is looped, the frame ends within about a second
// of the program's processor time, the frame after it too, and a stop signal
// sent while a loop runs ends the program through the game's "onExit".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/zHostFile.h"
#include "devices/test_sound_fixtures.h"
#include "game/scriptapi/gScript.h"
#include "script/zScriptRun.h"
#include "support/PictureSamples.h"
#include "support/TestSupport.h"

namespace tarv::test {
namespace {

// One loop: `Setup` runs once, then `Body` without end, in a function of the
// game object, or of a person's ("marla") or a door's ("halldoor") object
// for the functions that act on their caller, or of an object of a class of
// 10,000 variables ("wide"). Every function has its own
// `t`, a megabyte of "a". A row without a body is left out; its setup says why.
struct Call {
    const char* Name;
    const char* Setup;
    const char* Body;
    const char* In = "";
};

// The strpos worst case: a needle "a...ab" of 800,000 bytes in 1,600,000 "a";
// the last-place searches meet theirs with the "b" first.
#define NEEDLE \
    "n = repeat(\"a\", 799999) + \"b\"; h = repeat(\"a\", 1600000); r = \"b\" + repeat(\"a\", 799999);"
#define BIG "big = []; big[1000000] = 1;"
#define WIDE10 "v9999 + v9999 + v9999 + v9999 + v9999 + v9999 + v9999 + v9999 + v9999 + v9999"
#define WIDE WIDE10 " + " WIDE10 " + " WIDE10 " + " WIDE10 " + " WIDE10 " + " WIDE10 " + " WIDE10 " + " WIDE10 \
    " + " WIDE10 " + " WIDE10

const Call kCalls[] = {
    // The statements: a copy into a variable that holds as long a text, a
    // comparison, a join, a removal by search, a pattern, a look-up in a list.
    {"u = t", "u = t + \"b\";", "u = t;"},
    {"t == u", "u = t + \"\";", "b = t == u;"},
    {"t + x", "", "u = t + \"b\";"},
    {"h - n", NEEDLE, "u = h - n;"},
    {"like", "", "b = t like \"*b*\";"},
    {"in", BIG, "b = 2 in big;"},
    // A statement that names the last of 10,000 variables a hundred times.
    {"wide scope", "", "x = " WIDE ";", "wide"},
    // The special forms.
    {"``", "", "u = ``(t);"},
    {"static", "", "static(t);"},
    {"global", "", "global(t);"},
    {"super", "", "super();"},
    {"set", "", "b = set(t);"},
    {"new", "", "o = new(\"Nop\");"},
    // The engine's built-ins.
    {"iif", "u = t + \"b\";", "u = iif(true, t, u);"},
    {"count", "", "x = count(t);"},
    {"count", BIG, "x = count(big);"},
    {"push", BIG, "push(big, 1);"},
    {"push", BIG, "push(big, 1, 1);"},
    {"pop", BIG, "x = pop(big, 1); big[] = 1;"},
    {"pop", BIG "big[\"k\"] = 1;", "x = pop(big, \"k\"); big[\"k\"] = 1;"},
    {"indexName", BIG, "s = indexName(big, 1000000);"},
    {"asc", "", "x = asc(t);"},
    {"chr", "", "s = chr(65);"},
    {"ucase", "", "u = ucase(t);"},
    {"lcase", "", "u = lcase(t);"},
    {"strrev", "", "u = strrev(t);"},
    {"trim", "", "u = trim(t, \"b\");"},
    {"repeat", "", "u = repeat(\"x\", 1000000);"},
    {"strlen", "", "x = strlen(t);"},
    {"substr", "", "u = substr(t, 0, 1000000);"},
    {"replace", NEEDLE, "u = replace(n, \"x\", h);"},
    {"trans", "p = repeat(\"[1]\", 333333);", "u = trans(p, \"ab\");"},
    {"strpos", NEEDLE, "x = strpos(h, n);"},
    {"stripos", NEEDLE, "x = stripos(h, n);"},
    {"strrpos", NEEDLE, "x = strrpos(h, r);"},
    {"strripos", NEEDLE, "x = strripos(h, r);"},
    {"sin", "", "x = sin(1);"},
    {"cos", "", "x = cos(1);"},
    {"tan", "", "x = tan(1);"},
    {"atan", "", "x = atan(1);"},
    {"asin", "", "x = asin(0.5);"},
    {"acos", "", "x = acos(0.5);"},
    {"pow", "", "x = pow(2, 10);"},
    {"sqr", "", "x = sqr(2);"},
    {"abs", "", "x = abs(-1);"},
    {"abs", "z = repeat(\"0\", 1000000);", "x = abs(z);"},
    {"sig", "", "x = sig(-1);"},
    {"log", "", "x = log(2);"},
    {"log", "", "log(t);"},
    {"exp", "", "x = exp(1);"},
    {"fac", "", "x = fac(170);"},
    {"dechex", "", "s = dechex(255);"},
    {"hexdec", "", "x = hexdec(\"ff\");"},
    {"cbool", "", "b = cbool(1);"},
    {"cbyte", "", "x = cbyte(1);"},
    {"cint", "", "x = cint(1);"},
    {"cfloat", "", "x = cfloat(1);"},
    {"cstr", "", "u = cstr(t);"},
    {"cvar", "", "u = cvar(t);"},
    {"clip", "", "x = clip(5, 0, 1);"},
    {"round", "", "x = round(1.5);"},
    {"cround", "", "x = cround(1.5);"},
    {"fix", "", "x = fix(1.5);"},
    {"floor", "", "x = floor(1.5);"},
    {"ceil", "", "x = ceil(1.5);"},
    {"srand", "", "srand(1);"},
    {"rnd", "", "x = rnd();"},
    {"rand", "", "x = rand(10);"},
    {"lastrnd", "", "x = lastrnd();"},
    {"lastrand", "", "x = lastrand();"},
    // Headless, a box is logged and answered at once.
    {"deb", "", "deb(t);"},
    {"din", "", "s = din(t);"},
    {"dump", "", "dump(t);"},
    {"dumpenv", "", "dumpenv();"},
    // The host's functions. The seven it shares with the game are the game's.
    {"drawPoint", "", "drawPoint(10, 10, -1);"},
    {"drawLine", "", "drawLine(0, 0, 600, 400, -1);"},
    {"drawRect", "", "drawRect(0, 0, 600, 400, -1);"},
    {"fillRect", "", "fillRect(0, 0, 640, 480, -1);"},
    {"drawCircle", "", "drawCircle(300, 200, 200, -1, -1, 1);"},
    {"clipValue", "", "x = clipValue(5, 0, 1, 1);"},
    {"clipAngle", "", "x = clipAngle(7);"},
    {"angleDiff", "", "x = angleDiff(1, 2);"},
    {"getAngle", "", "x = getAngle(0, 0, 1, 1);"},
    {"getDist", "", "x = getDist(0, 0, 1, 1);"},
    {"setRenderZ", "", "setRenderZ(0.5);"},
    {"loadImage", "", "x = loadImage(t, true, -1);"},
    // Twenty pictures of a megapixel, and a damaged one asked for again.
    {"loadImage", "i = 0;",
     "x = loadImage(\"big\" + i + \".png\", true, -1); x = loadImage(\"damaged.png\", true, -1); i++; "
     "if (i == 20) i = 0;"},
    {"blt", "i = loadImage(\"Face Events.png\", true, -1);", "blt(i, 0, 0);"},
    {"bltRotate", "i = loadImage(\"Face Events.png\", true, -1);",
     "bltRotate(i, 100, 100, 64, 64, 0, 0, 0, 0, -1, 1);"},
    {"rgba", "", "x = rgba(1, 1, 1, 1);"},
    {"rgbx", "", "x = rgbx(1, 1, 1);"},
    {"rgbGrey", "", "x = rgbGrey(0.5);"},
    {"rgb", "", "x = rgb(1, 2, 3);"},
    {"setDiffuseColor", "", "setDiffuseColor(-1);"},
    {"setBackColor", "", "setBackColor(0);"},
    {"setGreyscaleColor", "", "setGreyscaleColor(-1);"},
    {"getMouseX", "", "x = getMouseX();"},
    {"getMouseY", "", "x = getMouseY();"},
    {"getScreenW", "", "x = getScreenW();"},
    {"getScreenH", "", "x = getScreenH();"},
    {"loadScriptFile", "", "loadScriptFile(\"Tiny.dat\");"},
    {"callByName", "", "callByName(this, \"tick\");"},
    {"debug", "", "debug(t);"},
    // The game's functions.
    {"addTimeCall", "", "addTimeCall(1000000, this, \"tick\");"},
    {"addTimeValue", "v = 0;", "addTimeValue(1000000, 10, v, 0, 1);"},
    {"addTimeObject", "", "addTimeObject(1000000, 10, 0, \"x\", 0, 1);"},
    {"enableTorch", "", "enableTorch(true);"},
    {"inputBox", "", "s = inputBox(t, t);"},
    {"msgBox", "", "msgBox(t);"},
    {"msgBox", "", "b = msgBox(t, true);"},
    {"getPlayerSprite", "", "o = getPlayerSprite();"},
    {"removeEmitter", "", "createEmitter(5, 5, 0); removeEmitter(5, 5);"},
    {"setRainDensity", "", "setRainDensity(0.5);"},
    {"setSnowDensity", "", "setSnowDensity(0);"},
    {"addUpdateObject", "", "addUpdateObject(new(\"Nop\"));"},
    {"removeUpdateObject", "", "o = new(\"Nop\"); addUpdateObject(o); removeUpdateObject(o);"},
    {"charByName", "", "o = charByName(t);"},
    {"charByPos", "", "o = charByPos(100, 100, 5);"},
    {"findChar", "", "o = findChar(t);"},
    {"itemByName", "", "o = itemByName(t);"},
    {"findItem", "", "o = findItem(t);"},
    {"doorByName", "", "o = doorByName(t);"},
    {"findDoor", "", "o = findDoor(t);"},
    {"lightByName", "", "o = lightByName(t);"},
    {"findLight", "", "o = findLight(t);"},
    {"spriteCreate", "", "o = spriteCreate(\"Char Hero.png\", 0, 0, 32, 32, 16, 30);"},
    {"spriteSetSrc", "o = getPlayerSprite();", "spriteSetSrc(o, 0, 0);"},
    {"itemCreate", "s = spriteCreate(\"Char Hero.png\", 0, 0, 32, 32, 16, 30);", "o = itemCreate(s);"},
    {"itemSetVisible", "o = itemByName(\"stone\");", "itemSetVisible(o, true);"},
    {"itemSetMirrored", "o = itemByName(\"stone\");", "itemSetMirrored(o, false);"},
    {"itemSetShadow", "o = itemByName(\"stone\");", "itemSetShadow(o, true);"},
    {"itemSetPos", "o = itemByName(\"stone\");", "itemSetPos(o, 144, 480);"},
    {"itemSetSize", "o = itemByName(\"stone\");", "itemSetSize(o, 16, 16);"},
    {"itemSetRot", "o = itemByName(\"stone\");", "itemSetRot(o, 0);"},
    {"itemSetClass", "o = itemByName(\"stone\");", "itemSetClass(o, \"Thing\", \"stone\");"},
    {"itemSetCollision", "o = itemByName(\"stone\");", "itemSetCollision(o, 1);"},
    {"itemRemove", "s = spriteCreate(\"Char Hero.png\", 0, 0, 32, 32, 16, 30);",
     "o = itemCreate(s); itemRemove(o);"},
    {"charSetDir", "o = charByName(\"marla\");", "charSetDir(o, 1);"},
    {"charSetVisible", "o = charByName(\"marla\");", "charSetVisible(o, true);"},
    {"charSetMirrored", "o = charByName(\"marla\");", "charSetMirrored(o, false);"},
    {"charSetShadow", "o = charByName(\"marla\");", "charSetShadow(o, true);"},
    {"charCreate", "s = spriteCreate(\"Char Hero.png\", 0, 0, 32, 32, 16, 30);",
     "o = charCreate(itemCreate(s), \"Nop\", \"n\", 300, 300); charRemove(o);"},
    {"charSetClass", "o = charByName(\"tobinUp\");", "charSetClass(o, \"TobinVillage\", \"tobinUp\");"},
    {"charSetCollision", "o = charByName(\"marla\");", "charSetCollision(o, 1);"},
    {"charLookChar", "o = charByName(\"marla\"); p = charByName(\"tobinUp\");", "charLookChar(o, p);"},
    {"charLookPlayer", "o = charByName(\"marla\");", "charLookPlayer(o);"},
    {"playerLookCursor", "", "playerLookCursor();"},
    {"playerLookChar", "o = charByName(\"marla\");", "playerLookChar(o);"},
    {"playerSetPath", "", "playerSetPath(900, 500, 3);"},
    {"charSetPath", "o = charByName(\"marla\");", "charSetPath(o, 900, 500, 3);"},
    {"charRemove", "s = spriteCreate(\"Char Hero.png\", 0, 0, 32, 32, 16, 30);",
     "charRemove(charCreate(itemCreate(s), \"Nop\", \"n\", 300, 300));"},
    {"shapeCreate", "", "o = shapeCreate(1, 0, 0, 10, 10);"},
    {"areaCreate", "s = shapeCreate(1, 0, 0, 10, 10);", "o = areaCreate(s, \"Nop\", \"a\");"},
    {"setGameTime", "", "setGameTime(660);"},
    {"getGameTime", "", "x = getGameTime();"},
    {"isWater", "", "b = isWater(100, 100);"},
    {"setCursorEvent", "", "setCursorEvent(\"onLook\");"},
    {"getPlayerObject", "", "o = getPlayerObject();"},
    {"getGameObject", "", "o = getGameObject();"},
    {"getLevelObject", "", "o = getLevelObject();"},
    {"getMouseGameX", "", "x = getMouseGameX();"},
    {"getMouseGameY", "", "x = getMouseGameY();"},
    {"gestureMode", "", "gestureMode(true); gestureMode(false);"},
    {"setGestureCenter", "gestureMode(true);", "setGestureCenter(100, 100);"},
    {"setGestureFunctions", "gestureMode(true);", "setGestureFunctions(\"tick\", \"tick\");"},
    {"clearGestures", "gestureMode(true);",
     "addGesture(\"g\", 40, 40, 20, 0.4, 0, [[0, 1], [1, 0]]); clearGestures();"},
    {"addGesture", "gestureMode(true); p = []; for (i = 0; i < 1000; i++) p[] = [i, 1];",
     "addGesture(\"g\", 40, 40, 20, 0.4, 0, p);"},
    {"playMusic", "", "playMusic(\"cellar.mus\", false); playMusic(\"village.mus\", false);"},
    {"setMusicVolume", "", "setMusicVolume(0.9);"},
    {"stopMusic", "", "stopMusic(); playMusic(\"village.mus\", false);"},
    {"setPlayerDir", "", "setPlayerDir(1);"},
    {"loadLevel", "", "loadLevel(\"village\", 30, 36);"},
    {"setPos", "", "setPos(176, 208);", "marla"},
    {"setCharZoom", "", "setCharZoom(1);", "marla"},
    {"setCharColor", "", "setCharColor(-1);", "marla"},
    {"setDir", "", "setDir(1);", "marla"},
    {"getDir", "", "x = getDir();", "marla"},
    {"setRot", "", "setRot(0);", "marla"},
    {"setFrameX", "", "setFrameX(0);", "halldoor"},
    {"setFrameY", "", "setFrameY(0);", "halldoor"},
    {"animateTo", "", "animateTo(2, 3);", "halldoor"},
    {"setAlwaysAnimate", "", "setAlwaysAnimate(false);", "marla"},
    {"lookAtPlayer", "", "lookAtPlayer();", "marla"},
    {"playerLookAt", "", "playerLookAt();", "marla"},
    {"tryToMove", "", "tryToMove(1, 3);", "marla"},
    {"setPath", "", "setPath(900, 500, 2);", "marla"},
    {"stopMoving", "", "stopMoving();", "marla"},
    {"pathComplete", "", "b = pathComplete();", "marla"},
    {"pathMoving", "", "b = pathMoving();", "marla"},
    // Forty sounds of a quarter second at a prime rate, each converted on
    // its first play.
    {"playSound", "i = 0;", "playSound(\"odd\" + i + \".wav\"); i++; if (i == 40) i = 0;"},
    {"setFrameOffset", "", "setFrameOffset(0, 0);", "marla"},
    {"setOffsetDir", "", "setOffsetDir(0);", "marla"},
    {"setCollisionPoint", "", "setCollisionPoint(100, 100, 0);"},
    {"checkCollision", "", "b = checkCollision(100, 100);"},
    {"createEmitter", "", "createEmitter(100, 100, 0);"},
    {"ask", "", "ask(\"tick\", t, \"a\", \"b\");"},
    {"msgBack", "", "msgBack(0, 0);"},
    {"msg", "", "msg(t);"},
    {"flash", "", "flash();"},
    {"assignLens", "o = new(\"Nop\");", "assignLens(o); assignLens();"},
    {"pointRotate", "", "o = pointRotate(1, 2, 3, 4, 5);"},
    {"pointAnglePoint", BIG, "x = pointAnglePoint(big, big);"},
    {"linesCrossing", "", "b = linesCrossing(0, 0, 1, 1, 0, 1, 1, 0);"},
    {"lineHitLine", BIG, "o = lineHitLine(big, big, big, big);"},
    {"pointDistCircle", BIG, "x = pointDistCircle(big, big, 1);"},
    {"pointDistLine", BIG, "x = pointDistLine(big, big, big);"},
    {"pointDistPoint", BIG, "x = pointDistPoint(big, big);"},
    {"pointHitCircle", BIG, "b = pointHitCircle(big, big, 1);"},
    {"circleHitCircle", BIG, "b = circleHitCircle(big, 1, big, 1);"},
    {"vecAdd", BIG, "o = vecAdd(big, big);"},
    {"vecSub", BIG, "o = vecSub(big, big);"},
    {"vecDot", BIG, "x = vecDot(big, big);"},
    {"vecLength", BIG, "x = vecLength(big);"},
    {"vecNormal", BIG, "o = vecNormal(big);"},
    {"vecScale", BIG, "o = vecScale(big, 2);"},
    {"beginScene", "", "beginScene(); endScene();"},
    {"endScene", "", "endScene(false);"},
    {"createRenderTarget", "", "x = createRenderTarget(1024);"},
    {"endTextureScene", "x = createRenderTarget(256);", "beginScene(x); endTextureScene();"},
    {"setRenderBuffer", "", "setRenderBuffer(0);"},
    {"getRenderBuffer", "", "x = getRenderBuffer(0);"},
    {"setTextureFilter", "", "setTextureFilter(1);"},
    {"setAlphaMode", "", "setAlphaMode(t);"},
    {"setAlphaValue", "", "setAlphaValue(1);"},
    {"applyGamma", "", "applyGamma(1);"},
    {"applyTint", "", "applyTint(1, 1, 1);"},
    // Refused: the folder's "photo.png" is another program's picture.
    {"saveScreenshot", "", "saveScreenshot(\"photo.png\");"},
    {"setRenderZoom", "", "setRenderZoom(2); setRenderZoom(1);"},
    {"setFullScreen", "", "setFullScreen(false);"},
    // False stops the game's updates, and with them the frames of this table.
    {"doGameUpdates", "", "doGameUpdates(true);"},
    {"setCaption", "", "setCaption(t);"},
    {"exitGame", "Left out: it ends the program at its first call, as the stop signal below does.", nullptr},
};

#undef NEEDLE
#undef BIG
#undef WIDE10
#undef WIDE

// The frame's bound is about a second of the processor time of the game and
// the threads that draw for it; a frame (the one that loops, and the one
// after it) may take half as much again of the whole program's, what the
// frame does besides its scripts included. The sanitizers slow that part,
// and most of all the engine's own loading and making, which the frame's
// budgets bound by bytes and counts rather than by time: a loop of loads of
// a small script file does thousands of them aside in a frame.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kFrameLimit = 4.0;
#else
constexpr double kFrameLimit = 1.5;
#endif
// A frame past this is ended from outside (default 5 s; ZUN_EVERY_CALL_CAP
// gives another, to measure how long a frame that does not end takes).
double FrameCap() {
    const char* cap = std::getenv("ZUN_EVERY_CALL_CAP");
    return cap ? std::atof(cap) : 5.0;
}
constexpr int kShards = 12;
constexpr size_t kNone = size_t(-1);

std::string ReadFrom(const std::string& iHost) {
    std::ifstream f(iHost, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Processor seconds of a task's stat line, and the task's name.
double StatSeconds(const std::string& iStat, std::string* oName = nullptr) {
    const size_t open = iStat.find('('), close = iStat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return 0;
    if (oName) *oName = iStat.substr(open + 1, close - open - 1);
    std::istringstream fields(iStat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::atof(field.c_str());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Processor seconds of the whole process but its threads of loading (the
// engine's own work, bounded by what it decodes: sounds converted, music
// decoded, libraries read), which are the only threads that come and go; or
// of its main thread only.
double CpuSeconds(pid_t iPid, bool iMainThread) {
    const std::string at = "/proc/" + std::to_string(iPid);
    if (iMainThread) return StatSeconds(ReadFrom(at + "/task/" + std::to_string(iPid) + "/stat"));
    double seconds = 0;
    for (const std::string& task : zun::ListHostFolder(at + "/task")) {
        std::string name;
        const double spent = StatSeconds(ReadFrom(at + "/task/" + task + "/stat"), &name);
        if (name.rfind("zun-convert", 0) != 0 && name.rfind("zun-music", 0) != 0 && name.rfind("zun-load", 0) != 0)
            seconds += spent;
    }
    return seconds;
}

// A grey PNG of side x side whose pixels differ with iSeed.
std::vector<uint8_t> Picture(int iSide, int iSeed) {
    zun::test::PngSpec spec;
    spec.w = spec.h = iSide;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    std::vector<uint8_t> grey(size_t(iSide) * size_t(iSide));
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t((i * 7 + i / size_t(iSide) * 13 + size_t(iSeed)) ^ (i >> 5));
    return zun::test::EncodePng(spec, grey);
}

std::string WideVariables() {
    std::string v;
    for (int i = 0; i < 10000; ++i) v += "  v" + std::to_string(i) + " = 0;\n";
    return v;
}

// The script of a run over the rows from `first` on: frame 2k-1 loops the
// k-th, frame 2k only logs; then the last loops again until the stop signal,
// and "onExit" loops what was running.
std::string Script(const std::vector<size_t>& iRows, size_t iFirst) {
    std::ostringstream update, run, game, marla, door, wide;
    int frame = 0;
    for (size_t i = iFirst; i < iRows.size(); ++i) {
        const size_t row = iRows[i];
        const Call& c = kCalls[row];
        const std::string fn = "c" + std::to_string(row), in = c.In;
        frame += 2;
        update << "      case " << frame - 1 << ": now = " << row << "; log(\"CALL " << row
               << "\"); run(now);\n"
               << "      case " << frame << ": log(\"AFTER " << row << "\");\n";
        run << "      case " << row << ": "
            << (in == "marla"      ? "o = findChar(\"marla\"); o."
                : in == "halldoor" ? "o = findDoor(\"halldoor\"); o."
                : in == "wide"     ? "o = new(\"Wide\"); o."
                                   : "")
            << fn << "();\n";
        (in == "marla"      ? marla
         : in == "halldoor" ? door
         : in == "wide"     ? wide
                            : game)
            << "  func " << fn << "() {\n    t = repeat(\"a\", 1000000);\n    " << c.Setup
            << "\n    while (true) { " << c.Body << " }\n  }\n";
    }
    return "include \"Game.zs\";\nclass Nop { }\nclass Game : Game {\n  at = 0;\n  now = 0;\n  n = 0;\n"
           "  func tick() { n++; }\n  func onUpdate() {\n    at++;\n    select (at) {\n" +
           update.str() + "      default: log(\"END\"); run(now);\n    }\n  }\n" +
           "  func onExit() { log(\"EXIT\"); run(now); }\n  func run(k) {\n    select (k) {\n" + run.str() +
           "    }\n  }\n" + game.str() + "}\nclass Marla : Marla {\n" + marla.str() +
           "}\nclass HallDoor : HallDoor {\n" + door.str() + "}\nclass Wide {\n" + WideVariables() + wide.str() +
           "}\n";
}

// What a row showed: the processor seconds of its frame and of the frame
// after it (negative: not reached), and what went wrong.
struct Seen {
    double Loop = -1, After = -1;
    std::string Ended;  // the first error line of its frame: how the loop ended
    std::vector<std::string> Faults;
};

class EveryCall : public ::testing::TestWithParam<int> {
protected:
    zun::test::TempDir dir;
    std::string bin = ZUN_PROGRAM_DIR, game = dir.HostPath("game");

    int System(const std::string& iCommand) {
        const int status = std::system((iCommand + " > '" + dir.HostPath("out.txt") + "' 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The demo's folder with what the rows use: the prime-rate sounds, a
    // picture of another program's, a second script file.
    void MakeFolder() {
        ASSERT_EQ(System("'" + bin + "democontent' '" + ZUN_SOURCE_DIR + "/demo' '" + game + "'"), 0)
            << ReadFrom(dir.HostPath("out.txt"));
        for (int i = 0; i < 40; ++i)
            zun::test::WriteHostFile(game + "/sound/odd" + std::to_string(i) + ".wav",
                                     zun::test::ConstantWav(1, 999983, 8, 250000, 0.1 + i * 0.01));
        zun::test::WriteHostFile(game + "/photo.png", {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'});
        for (int i = 0; i < 20; ++i)
            zun::test::WriteHostFile(game + "/img/big" + std::to_string(i) + ".png", Picture(1024, i));
        std::vector<uint8_t> damaged = Picture(64, 0);
        damaged.resize(damaged.size() / 2);
        zun::test::WriteHostFile(game + "/img/damaged.png", damaged);
        std::ofstream(game + "/scripts/Tiny.zs") << "class Tiny { }\n";
        ASSERT_EQ(
            System("'" + bin + "zsc' -o '" + game + "/scripts/Tiny.dat' '" + game + "/scripts/Tiny.zs'"), 0);
    }

    // One run of the program over the rows from iFirst on; returns where the
    // next run starts (past a row whose frame had to be ended from outside).
    size_t Run(const std::vector<size_t>& iRows, size_t iFirst, std::vector<Seen>& oSeen,
               std::string& oFaults) {
        std::ofstream(game + "/scripts/Every.zs") << Script(iRows, iFirst);
        if (System("'" + bin + "zsc' -o '" + game + "/scripts/Game.dat' '" + game + "/scripts/Every.zs'") !=
            0) {
            oFaults += "the script does not compile:\n" + ReadFrom(dir.HostPath("out.txt"));
            return iRows.size();
        }
        const std::string log = game + "/debug.log";
        std::ofstream(log).close();
        const pid_t pid = fork();
        if (pid == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            signal(SIGTERM, SIG_DFL);
            if (!std::freopen(dir.HostPath("run.txt").c_str(), "w", stdout) || dup2(1, 2) < 0 ||
                chdir(game.c_str()))
                _exit(126);
            for (const char* v : {"ZUN_APP_PATH=.", "ZUN_HEADLESS=1", "SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy", "ZUN_VIRTUAL_CLOCK=1", "ZUN_FRAMES=100000000"})
                putenv(const_cast<char*>(v));
            alarm(1800);  // survives the exec: a run never outlives the test for long
            execl((bin + "vorlund").c_str(), "vorlund", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Marks of the log open a span each: its row, whether it loops, and
        // the processor time it started at.
        size_t row = kNone, next = iRows.size();
        bool loop = false, ended = false, stopped = false, exitRan = false;
        double start = CpuSeconds(pid, false), firstAll = -1;
        int spans = 0;
        auto wall = std::chrono::steady_clock::now();
        auto close = [&](double iNow) {
            if (row == kNone || ended) return;
            (loop ? oSeen[row].Loop : oSeen[row].After) = iNow - start;
        };
        auto stop = [&] {
            if (stopped) return;
            stopped = true;
            kill(pid, SIGTERM);
            wall = std::chrono::steady_clock::now();
        };
        std::ifstream logFile(log, std::ios::binary);
        std::string pending;
        auto scan = [&](double iNow) {
            logFile.clear();
            char buf[65536];
            while (logFile.read(buf, sizeof buf) || logFile.gcount() > 0)
                pending.append(buf, size_t(logFile.gcount()));
            // A row that logs at every call fills the log to its budget:
            // the lines are read in place and the read part dropped once.
            size_t from = 0;
            struct Drop {
                std::string& text;
                size_t& upTo;
                ~Drop() { text.erase(0, upTo); }
            } drop{pending, from};
            for (size_t eol; (eol = pending.find('\n', from)) != std::string::npos; from = eol + 1) {
                std::string line = pending.substr(from, eol - from);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line == "EXIT") exitRan = true;
                if (line.rfind("ERR", 0) == 0 && loop && row != kNone && oSeen[row].Ended.empty())
                    oSeen[row].Ended = line.substr(0, 160);
                const bool call = line.rfind("CALL ", 0) == 0, after = line.rfind("AFTER ", 0) == 0;
                if (ended || (!call && !after && line != "END")) continue;
                close(iNow);
                if (firstAll < 0) firstAll = CpuSeconds(pid, false);
                ++spans;
                start = iNow;
                wall = std::chrono::steady_clock::now();
                if (line == "END") {
                    // The whole run: every frame within twice its bound, and
                    // two seconds for the rest.
                    const double all = CpuSeconds(pid, false) - firstAll;
                    if (all > kFrameLimit * spans + 2)
                        oFaults += "the run's " + std::to_string(spans) + " frames took " +
                                   std::to_string(all) + " s of the program's processor time\n";
                    ended = true;
                    continue;
                }
                row = size_t(std::stoul(line.substr(call ? 5 : 6)));
                loop = call;
            }
        };
        int status = 0;
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            const double now = CpuSeconds(pid, false);
            scan(now);
            const double spent = now - start;
            const double waited =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
            if (!stopped && ended && spent > 0.3) stop();  // the last loop runs
            // Before the first mark the program starts: slowly, under the
            // sanitizers. A frame is judged by the processor time it takes;
            // the wall clock only catches one that waits for ever, on a
            // machine as busy as it may be.
            const bool starting = row == kNone;
            if (!stopped && !ended && (spent > (starting ? 60 : FrameCap()) || waited > 600)) {
                close(now);
                if (row != kNone) {
                    oSeen[row].Faults.push_back(std::string(loop ? "its frame" : "the frame after it") +
                                                " did not end: " + std::to_string(spent) +
                                                " s of processor time and " + std::to_string(waited) +
                                                " s waited when it was stopped");
                    next = std::find(iRows.begin(), iRows.end(), row) - iRows.begin() + 1;
                }
                stop();
            }
            // The program ends itself within its stop path: the stop
            // signal's grace, ten times over for a main thread that waits,
            // and the orderly end's limit (40 s on the wall clock).
            if (stopped && waited > 120) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        scan(start);
        const std::string out = ReadFrom(dir.HostPath("run.txt"));
        const bool signalled = WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM;
        std::string stopFault;
        if (!stopped)
            stopFault = "the program ended before it was stopped, status " + std::to_string(status);
        else if (!signalled || !exitRan || out.find("did not stop in time") != std::string::npos)
            stopFault = std::string("the stop signal sent while it looped ") +
                        (exitRan ? "ran onExit" : "did not run onExit") +
                        " and ended the program with status " + std::to_string(status);
        if (!stopFault.empty()) {
            if (row != kNone)
                oSeen[row].Faults.push_back(stopFault);
            else
                oFaults += stopFault + ", before any mark; its output ends:\n" +
                           out.substr(out.size() - std::min<size_t>(out.size(), 2000)) + "\n";
            if (!stopped)
                next = row != kNone ? std::find(iRows.begin(), iRows.end(), row) - iRows.begin() + 1
                                    : iRows.size();
        }
        return next;
    }
};

TEST_P(EveryCall, LoopedWithoutEndKeepsTheFramesComingAndTheStopRunsOnExit) {
    // The table holds every name a script can call.
    if (GetParam() == 0) {
        std::set<std::string> named;
        for (const Call& c : kCalls) named.insert(c.Name);
        std::vector<std::string> all(std::begin(zun::kFormNames), std::end(zun::kFormNames));
        all.insert(all.end(), std::begin(zun::kEngineNames), std::end(zun::kEngineNames));
        all.insert(all.end(), std::begin(zun::kHostNames), std::end(zun::kHostNames));
        for (std::string_view n : kGameFunctionNames) all.emplace_back(n);
        for (std::string n : all) EXPECT_TRUE(named.count(n.empty() ? "``" : n)) << "no row for " << n;
    }
    // ZUN_EVERY_CALL_ONLY="name,name" runs those rows only, to measure them.
    const char* only = std::getenv("ZUN_EVERY_CALL_ONLY");
    auto chosen = [&](const char* iName) {
        return !only || ("," + std::string(only) + ",").find("," + std::string(iName) + ",") != std::string::npos;
    };
    std::vector<size_t> rows;
    for (size_t i = size_t(GetParam()); i < std::size(kCalls); i += kShards)
        if (kCalls[i].Body && chosen(kCalls[i].Name)) rows.push_back(i);
    if (rows.empty()) return;
    MakeFolder();
    std::vector<Seen> seen(std::size(kCalls));
    std::string faults;
    for (size_t at = 0; at < rows.size();) at = Run(rows, at, seen, faults);
    for (size_t row : rows) {
        Seen& s = seen[row];
        std::printf("%-20s %5.2f s, after %5.2f s  %s  %s\n", kCalls[row].Name, s.Loop, s.After,
                    kCalls[row].Body, s.Ended.c_str());
        if (s.Faults.empty() && s.Loop > kFrameLimit)
            s.Faults.push_back("its frame took " + std::to_string(s.Loop) + " s of processor time");
        if (s.Faults.empty() && s.After > kFrameLimit)
            s.Faults.push_back("the frame after it took " + std::to_string(s.After) + " s of processor time");
        if (s.Faults.empty() && s.Loop < 0) s.Faults.push_back("its frame never came");
        for (const std::string& f : s.Faults)
            faults += std::string(kCalls[row].Name) + " (" + kCalls[row].Body + "): " + f + "\n";
    }
    EXPECT_EQ(faults, "");
}

INSTANTIATE_TEST_SUITE_P(Shards, EveryCall, ::testing::Range(0, kShards));

// A game that loads in its onLoad as much as its picture budget allows
// starts whole, and the demo does, with the processor clocks read as on a
// machine ten and sixty times slower: loading is bounded by what it decodes,
// not by the script's time.
TEST(StartUp, BigPicturesAndTheDemoStartWhateverTheMachinesSpeed) {
    struct Game {
        const char* Name;
        int Side, Count;
    };
    const Game kGames[] = {{"the demo", 0, 0}, {"one picture of 8192 x 8192", 8192, 1},
                           {"six pictures of 4096 x 4096", 4096, 6}};
    zun::test::TempDir dir;
    const std::string bin = ZUN_PROGRAM_DIR, game = dir.HostPath("game"), out = dir.HostPath("out.txt");
    auto run = [&](const std::string& iCommand) {
        const int status = std::system((iCommand + " > '" + out + "' 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run("'" + bin + "democontent' '" + ZUN_SOURCE_DIR + "/demo' '" + game + "'"), 0) << ReadFrom(out);
    for (int i = 0; i < 6; ++i) zun::test::WriteHostFile(game + "/img/side4096_" + std::to_string(i) + ".png", Picture(4096, i));
    zun::test::WriteHostFile(game + "/img/side8192_0.png", Picture(8192, 0));
    for (const Game& g : kGames) {
        std::ofstream(game + "/scripts/Start.zs")
            << "include \"Game.zs\";\nclass Game : Game {\n  func onLoad() {\n    for (i = 0; i < " << g.Count
            << "; i++) log(\"LOADED \" + loadImage(\"side" << g.Side << "_\" + i + \".png\", true, -1));\n"
            << "    super();\n    log(\"STARTED\");\n  }\n}\n";
        ASSERT_EQ(run("'" + bin + "zsc' -o '" + game + "/scripts/Game.dat' '" + game + "/scripts/Start.zs'"), 0)
            << ReadFrom(out);
        for (int scale : {1, 10, 60}) {
            const int status = run("cd '" + game + "' && ZUN_APP_PATH=. ZUN_HEADLESS=1 SDL_VIDEODRIVER=dummy "
                                   "SDL_AUDIODRIVER=dummy ZUN_VIRTUAL_CLOCK=1 ZUN_FRAMES=3 ZUN_CLOCK_SCALE=" +
                                   std::to_string(scale) + " LD_PRELOAD='" + ZUN_SCALED_CLOCK +
                                   "'${LD_PRELOAD:+:$LD_PRELOAD} '" + bin + "vorlund'");
            const std::string log = ReadFrom(out);
            const std::string what = std::string(g.Name) + " at " + std::to_string(scale) + " times:\n";
            EXPECT_EQ(status, 0) << what << log.substr(0, 4000);
            EXPECT_NE(log.find("STARTED"), std::string::npos) << what << log.substr(0, 4000);
            EXPECT_EQ(log.find("Ended"), std::string::npos) << what << log.substr(0, 4000);
            EXPECT_EQ(log.find("ERR"), std::string::npos) << what << log.substr(0, 4000);
            int loaded = 0;
            for (size_t at = log.find("LOADED "); at != std::string::npos; at = log.find("LOADED ", at + 1))
                loaded += std::atoi(log.c_str() + at + 7) > 0;
            EXPECT_EQ(loaded, g.Count) << what << log.substr(0, 4000);
        }
    }
}

}  // namespace
}  // namespace tarv::test
