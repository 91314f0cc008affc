/*
 * Text helpers for the content builder's messages: making an input word printable, offering the
 * nearest known name or the whole list, and telling why a file name cannot be used. Each returns
 * text ready to append to a message.
 */
#include "tools/democontent/DemoText.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "core/zFileSystem.h"
#include "core/zRuntime.h"
#include "tools/zsc/zscDiagnostics.h"

namespace tarv::demo {

namespace {

bool Control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

}  // namespace

// Keeps at most the first 64 bytes and writes each control byte as \x and two hex digits, so "a",
// tab, "b" comes out as a\x09b; a word longer than 64 bytes gets "..." after the kept part.
std::string Clip(const std::string& word) {
    std::string out;
    for (size_t i = 0; i < word.size() && i < 64; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (!Control(c)) {
            out += char(c);
            continue;
        }
        static const char* hex = "0123456789ABCDEF";
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return word.size() <= 64 ? out : out + "...";
}

std::string Suggest(const std::string& word, const std::vector<std::string>& known,
                    const std::string& listName) {
    // A near name wins over the list. With no near name, an empty list or an empty listName gives
    // no hint at all.
    if (const std::string* best = zun::zsc::Nearest(word, known)) return " (did you mean '" + *best + "'?)";
    if (known.empty() || listName.empty()) return "";
    std::string list;
    for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
    return " (" + listName + ": " + list + ")";
}

// Returns "" for a usable name, or the phrase that completes "name ..." in an error message. The
// checks run in order, so the first fault found is the one reported.
std::string FileNameFault(const std::string& name) {
    if (name.empty()) return "is empty";
    if (std::any_of(name.begin(), name.end(), [](char c) { return Control(static_cast<unsigned char>(c)); }))
        return "holds a control character";
    if (!zun::IsInnerFileName(name)) return "leads out of its folder";
    // The host's limits: a part of a path, and the whole.
    const std::string host = zun::Cp1252ToUtf8(name);
    size_t part = 0;
    for (char c : host) {
        // Counts the bytes since the last / or \, so NAME_MAX applies to each path part and
        // PATH_MAX to the whole.
        part = c == '/' || c == '\\' ? 0 : part + 1;
        if (part > NAME_MAX) return "is longer than a file name can be";
    }
    if (host.size() >= PATH_MAX) return "is longer than a file name can be";
    return "";
}

}  // namespace tarv::demo
