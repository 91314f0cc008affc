/*
 * Finds the known word nearest to a misspelt one and prints a compile's collected messages.
 * Nearest uses a case-blind edit distance with a length prefilter and a distance ceiling. Format
 * turns one Diagnostic into a "file:line:col: error: message" line, looking the file name up by
 * index, and FormatAll joins every item in the order it was added.
 */
#include "tools/zsc/zscDiagnostics.h"

#include <algorithm>
#include <cctype>

namespace zun::zsc {

namespace {

// Levenshtein distance that keeps a single row of the table: before the update, row[j] holds the
// previous row's value and row[j-1] already holds the current one. For example "cat" against "Cut"
// gives 1, because case is ignored.
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal carries the previous row's value at j-1, which the update of row[j-1] has just
        // overwritten.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

const std::string* Nearest(std::string_view word, const std::vector<std::string>& known) {
    const std::string* best = nullptr;
    // Only distances 0, 1 and 2 can win, and because the test is strict a later word at the same
    // distance never displaces the first one found.
    size_t bestDistance = 3;  // more than two edits is another word
    // A runaway word is near nothing, and would cost its length times every word's.
    if (word.size() > 64) return nullptr;
    for (const std::string& k : known) {
        // The lengths alone tell a word too far off.
        if (k.size() > word.size() + 2 || word.size() > k.size() + 2) continue;
        const size_t d = EditDistance(word, k);
        // A match must also need fewer edits than the known word has letters, counted as at least
        // 2: "ab" against "x" gives 2 and is rejected, while "ab" against "abc" gives 1 and is
        // accepted.
        if (d < bestDistance && d < std::max<size_t>(k.size(), 2)) {
            best = &k;
            bestDistance = d;
        }
    }
    return best;
}

bool Diagnostics::HasErrors() const {
    for (const auto& d : Items)
        if (d.Error) return true;
    return false;
}

std::string Diagnostics::Format(const Diagnostic& d) const {
    // A file index outside Files, negative or too large, prints as "zsc" instead.
    std::string file = d.Pos.File >= 0 && size_t(d.Pos.File) < Files.size() ? Files[size_t(d.Pos.File)] : "zsc";
    std::string out = file;
    if (d.Pos.Line > 0) {
        out.append(1, ':').append(std::to_string(d.Pos.Line));
        out.append(1, ':').append(std::to_string(d.Pos.Col));
    }
    out += d.Error ? ": error: " : ": warning: ";
    out += d.Message;
    return out;
}

std::string Diagnostics::FormatAll() const {
    std::string out;
    for (const auto& d : Items) out += Format(d) + "\n";
    return out;
}

}  // namespace zun::zsc
