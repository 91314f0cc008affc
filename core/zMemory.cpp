/*
 * Names each kind of held memory, words a refusal with every kind's current total in rounded
 * megabytes, and holds bytes only when they fit under the shared ceiling, logging the refusal
 * otherwise.
 */
#include "core/zMemory.h"

#include "core/zCore.h"

namespace zun {

zMemoryState zMemory;

const char* HeldKindName(HeldKind iKind) {
    switch (iKind) {
        case HeldKind::Graphics: return "graphics";
        case HeldKind::ScriptValues: return "script values";
        case HeldKind::ScriptCode: return "script code";
        case HeldKind::UnpackedFiles: return "unpacked files";
        case HeldKind::DecodedSound: return "decoded sound";
        case HeldKind::FolderNames: return "folder listings";
        case HeldKind::Count: break;
    }
    return "";
}

namespace {
// Rounds to the nearest megabyte by adding half a megabyte before the shift: 1,572,864 bytes gives
// (1,572,864 + 524,288) >> 20 = 2 MB.
std::string Megabytes(int64_t n) { return std::to_string((n + (int64_t(1) << 19)) >> 20) + " MB"; }
}  // namespace

std::string CeilingRefusal(HeldKind iKind, int64_t n) {
    std::string held;
    // Walks every kind in enum order, so the listing follows the enum.
    for (size_t k = 0; k < size_t(HeldKind::Count); ++k) {
        if (!held.empty()) held += ", ";
        held += std::string(HeldKindName(HeldKind(k))) + " " + Megabytes(zMemory.Held[k]);
    }
    return Megabytes(n) + " of " + HeldKindName(iKind) + " past the memory ceiling of " + Megabytes(zMemory.Ceiling) +
           " (" + held + ")";
}

void LogCeilingRefusal(HeldKind iKind, int64_t n, const std::string& iWhat) {
    Log("ERR", "Memory ceiling reached", iWhat, CeilingRefusal(iKind, n));
}

// On refusal nothing is held, so the totals stay as they were.
bool HoldUnderCeiling(HeldKind iKind, int64_t n, const std::string& iWhat) {
    if (FitsUnderCeiling(n)) {
        Hold(iKind, n);
        return true;
    }
    LogCeilingRefusal(iKind, n, iWhat);
    return false;
}

}  // namespace zun
